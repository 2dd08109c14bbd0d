#include "data/CDataSource.h"

#include <optional>

#include "ado/AdoConstants.h"
#include "ado/Recordset.h"
#include "data/RowToDictionary.h"
#include "runtime/Transaction.h"
#include "values/ComError.h"

namespace fa {

std::unique_ptr<CDataSource> CDataSource::For(std::string_view descriptor, bool read_only) {
  auto parser = std::make_shared<CParse>();
  // Parsed before the data source exists, so a bad descriptor raises here and no half-built object
  // gets out.
  parser->ParseString(descriptor);
  auto source = std::make_unique<CDataSource>();
  source->ParseObject = std::move(parser);
  source->SetIsReadOnly(read_only);
  return source;
}

const CParse& CDataSource::Parser() const {
  if (!ParseObject) {
    throw ComError(kErrInvalidProcedureCall, "CDataSource", "The data source has no descriptor");
  }
  return *ParseObject;
}

std::string CDataSource::ConnectString() const { return Parser().ConStr(); }

std::shared_ptr<fa::Connection> CDataSource::Connection() const {
  auto connection = fa::Connection::Create();
  connection->Open(ConnectString());
  // Needs the open connection, since the dialect is chosen by the product that the connection
  // reports. An empty statement means that there is nothing to set for this dialect.
  const std::string isolation = DialectOf(*connection).IsolationStatement(is_read_only_);
  if (!isolation.empty()) connection->ApplySetting("isolation", isolation);
  connection->SetCursorLocation(ado::adUseClient);
  connection->SetCommandTimeout(0);
  return connection;
}

namespace {

constexpr std::int32_t kTypeReadEveryTime = 72;  // adGUID

// A limit of the catalogue; nothing when the column is null.
std::optional<std::int32_t> Limit(const PropertyDictionary& record, const char* column) {
  const Variant value = record.Value(column);
  // Null means no limit, which differs from a limit of 0: a maximum scale of 0 forces the scale to
  // 0, a null one leaves it as it is.
  if (value.IsEmptyOrNull()) return std::nullopt;
  return value.ToInt32();
}

// Clamps `scale` as the record's limits say; false when `precision` is
// above the type's maximum.
bool ApplyLimits(const PropertyDictionary& record, std::int32_t precision, std::int32_t& scale) {
  const auto max_precision = Limit(record, "FMaxPrecision");
  // Tested before the scale is touched, so a refusal leaves the scale as it was.
  if (max_precision && precision > *max_precision) return false;
  if (const auto max_scale = Limit(record, "FMaxScale"); max_scale && scale > *max_scale) {
    scale = *max_scale;
  }
  // The minimum is applied last and wins if the two limits conflict. With limits 0 and 4, a scale
  // of 6 becomes 4 and a scale of -1 becomes 0.
  if (const auto min_scale = Limit(record, "FMinScale"); min_scale && scale < *min_scale) {
    scale = *min_scale;
  }
  return true;
}

}  // namespace

void CDataSource::LoadDataTypeInfo(SharedPropertyGroup& group, std::int32_t data_type_id) const {
  std::string statement = "select * from t_DataTypeInfo";
  if (data_type_id > 0) statement += "\r\n Where FDataType=" + std::to_string(data_type_id);
  // Read outside the calling thread's transaction, on a session of its own:
  // the load holds the group's lock, and in the transaction its statement
  // would carry the statements held there (a table lock among them) and
  // could wait on another writer that waits on this lock.
  const AmbientTransaction outside(nullptr);
  auto rows = Recordset::Create();
  rows->SetCursorLocation(ado::adUseClient);
  rows->Open(statement, ConnectString());
  for (; !rows->Eof(); rows->MoveNext()) {
    const std::int32_t type = rows->GetFields().Item("FDataType").Value().ToInt32();
    group.CreatePropertyByPosition(type)->SetValue(Variant(RowToDictionary(*rows)));
  }
}

std::shared_ptr<PropertyDictionary> CDataSource::GetDataTypeInfo(std::int32_t data_type) const {
  // The key holds product and version but not the database, so descriptors that agree on both
  // share the catalogue loaded by the first of them.
  const std::string name = Parser().ConDBMSName() + Parser().ConDBMSVersion() + "DataTypeInfo";
  const auto group = SharedPropertyGroupManager().CreatePropertyGroup(name, LockMode::kSetGet,
                                                                      ReleaseMode::kProcess);
  {
    // Loads run one at a time per group, and a reader waits for a load in
    // progress. Only a load that finished sets the flag, so a failed one is
    // tried again by the next request.
    const std::lock_guard load(group->LoadMutex());
    const auto loaded = group->CreateProperty("Loaded");
    if (loaded->Value() != Variant(true)) {
      LoadDataTypeInfo(*group, 0);
      // Set only after the full load, which has also read type 72; the separate read of that type
      // therefore starts with the next request.
      loaded->SetValue(Variant(true));
    } else if (data_type == kTypeReadEveryTime) {
      LoadDataTypeInfo(*group, kTypeReadEveryTime);
    }
  }
  auto record = group->PropertyByPosition(data_type)->Value().As<PropertyDictionary>();
  // A type without a catalogue row has no dictionary at its position, so it ends here, not in a
  // null record for the callers.
  if (!record) {
    throw ComError(kErrTypeMismatch, "CDataSource",
                   "The data type catalogue holds no record for type " + std::to_string(data_type));
  }
  return record;
}

std::int32_t CDataSource::GetActualType(std::int32_t data_type, std::int32_t precision,
                                        std::int32_t& scale, std::int32_t& actual_size,
                                        std::int32_t& bind_type) const {
  const auto record = GetDataTypeInfo(data_type);
  std::int32_t clamped = scale;
  if (!ApplyLimits(*record, precision, clamped)) return 0;
  scale = clamped;
  bind_type = record->Value("FBindType").ToInt32();
  // Without a fixed size in the catalogue the precision is the size: a precision of 80 gives 80.
  actual_size = Limit(*record, "FActualSize").value_or(precision);
  return record->Value("FActualType").ToInt32();
}

std::string CDataSource::GetTypeName(std::int32_t data_type, std::int32_t& precision,
                                     std::int32_t& scale, std::int32_t& actual_type,
                                     std::int32_t& actual_size, std::int32_t& bind_type) const {
  const auto record = GetDataTypeInfo(data_type);
  const std::string type_name = record->Value("FTypeName").ToText();
  std::int32_t clamped = scale;
  if (!ApplyLimits(*record, precision, clamped)) return {};
  scale = clamped;
  std::string text;
  // A type without a maximum precision takes no sizes: its name is used unchanged, and the caller
  // gets precision and scale back as 0.
  if (!Limit(*record, "FMaxPrecision")) {
    text = type_name;
    precision = 0;
    scale = 0;
  } else {
    // The scale is written only for types that have a maximum scale: precision 10 and scale 2 give
    // "10,2" for those, otherwise "10".
    const std::string sizes = std::to_string(precision) +
                              (Limit(*record, "FMaxScale") ? "," + std::to_string(scale) : "");
    const std::size_t open = type_name.find('(');
    if (open == std::string::npos) {
      text = type_name + "(" + sizes + ")";
    } else {
      // The sizes replace whatever stands between the parentheses, and text after them is kept:
      // "char() for bit data" with precision 10 becomes "char(10) for bit data". If the closing
      // one is missing, it is added right after the sizes.
      const std::size_t close = type_name.find(')');
      const std::size_t rest = close == std::string::npos ? open + 1 : close + 1;
      text = type_name.substr(0, open + 1) + sizes + ")" + type_name.substr(rest);
    }
  }
  actual_type = record->Value("FActualType").ToInt32();
  bind_type = record->Value("FBindType").ToInt32();
  // Uses the precision as changed above, so an unsized type with no size in the catalogue gives 0.
  actual_size = Limit(*record, "FActualSize").value_or(precision);
  return text;
}

std::int32_t CDataSource::GetBindType(std::int32_t data_type) const {
  return GetDataTypeInfo(data_type)->Value("FBindType").ToInt32();
}

// Goes by what the connection reports, whereas the type catalogue is keyed by the product name in
// the descriptor.
const Dialect& CDataSource::DialectOf(fa::Connection& connection) {
  return Dialect::ForProduct(connection.ProductName());
}

}  // namespace fa
