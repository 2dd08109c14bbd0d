// The database product members of the data source: the capability cache and
// the error report.
#include <cstdio>

#include "ado/AdoConstants.h"
#include "ado/ConnectionString.h"
#include "ado/Recordset.h"
#include "data/CDataSource.h"
#include "interfaces/ICheckADOError.h"
#include "interfaces/ProgIds.h"
#include "runtime/ComponentRegistry.h"

namespace fa {

namespace {

// The cached properties and the connection properties they come from, in
// the order the load writes them.
struct ProductProperty {
  const char* cached;
  const char* reported;
};
// The position in this table steers DefaultOf and Cached, so the order is part of the logic:
// entries 0 and 1 default to empty text, entries 2 to 4 to false, and entry 3 is converted from a
// letter to a boolean.
constexpr ProductProperty kProductProperties[] = {
    {"DBMSName", "DBMS Name"},
    {"DBMSVersion", "DBMS Version"},
    {"MultipleResults", "Multiple Results"},
    {"LikeEscapeClause", "Like Escape Clause"},
    {"IEF", "Integrity Enhancement Facility"},
    {"NumericFunctions", "Numeric Functions"},
    {"StringFunctions", "String Functions"},
    {"SystemFunctions", "System Functions"},
    {"DateTimeFunctions", "Time/Date Functions"},
};
// Entries from index 5 on are the function masks. They get no default, and their readers turn a
// value that was never written into 0.
constexpr std::size_t kPropertiesWithDefaults = 5;

// The default of one of the first five properties when the provider does
// not report it (or reports null or empty).
Variant DefaultOf(std::size_t index) { return index < 2 ? Variant(std::string()) : Variant(false); }

// The value to cache from what the provider reports.
Variant Cached(std::size_t index, const Variant& reported) {
  // A blank report counts as no report: empty text for index 4 is cached as false, not as text
  // that AsBool would later have to convert.
  if (index < kPropertiesWithDefaults &&
      (reported.IsEmptyOrNull() || (reported.IsText() && reported.Text().empty()))) {
    return DefaultOf(index);
  }
  if (index == 3) return Variant(reported.ToText() == "Y");  // case counts
  return reported;
}

// The second removal works on the text the first one returned, so entries under both key names are
// gone from the result.
std::string WithoutPasswords(const std::string& connect_string) {
  return ConnectionString(ConnectionString(connect_string).Without("PWD")).Without("Password");
}

// The group is named by product and version alone, so data sources on different databases of the
// same product and version share one cache, and a load by one serves the others for the life of
// the process.
std::shared_ptr<SharedPropertyGroup> DbmsGroup(const CParse& parser) {
  return SharedPropertyGroupManager().CreatePropertyGroup(
      parser.ConDBMSName() + parser.ConDBMSVersion() + "DataSource", LockMode::kSetGet,
      ReleaseMode::kProcess);
}

void AppendRecord(std::string& report, const DiagnosticRecord& record) {
  report += "Number:" + std::to_string(record.number) + "\r\n" + "Source:" + record.source +
            "\r\n" + "Description:" + record.description + "\r\n" +
            "NativeError:" + std::to_string(record.native_error) + "\r\n" +
            "SQLState:" + record.sql_state + "\r\n";
}

bool AsBool(const Variant& value) {
  if (value.IsEmptyOrNull()) return false;
  return value.ToBool();
}

}  // namespace

// Answers from the parser without touching the cache, whose group name is built from this same
// value, so no load can start here.
std::string CDataSource::DBMSName() const { return Parser().ConDBMSName(); }

// A failed load arrives here as an empty value and gives empty text; the caller cannot tell it
// from a version the provider left out.
std::string CDataSource::DBMSVersion() const {
  const Variant value = GetDBMSInfo("DBMSVersion", false);
  return value.IsEmptyOrNull() ? std::string() : value.ToText();
}

bool CDataSource::MultipleResults() const { return AsBool(GetDBMSInfo("MultipleResults", false)); }

bool CDataSource::LikeEscapeClause() const {
  return AsBool(GetDBMSInfo("LikeEscapeClause", false));
}

bool CDataSource::IEF() const { return AsBool(GetDBMSInfo("IEF", false)); }

std::int32_t CDataSource::NumericFunctions() const {
  const Variant value = GetDBMSInfo("NumericFunctions", false);
  return value.IsEmptyOrNull() ? 0 : value.ToInt32();
}

std::int32_t CDataSource::StringFunctions() const {
  const Variant value = GetDBMSInfo("StringFunctions", false);
  return value.IsEmptyOrNull() ? 0 : value.ToInt32();
}

std::int32_t CDataSource::SystemFunctions() const {
  const Variant value = GetDBMSInfo("SystemFunctions", false);
  return value.IsEmptyOrNull() ? 0 : value.ToInt32();
}

std::int32_t CDataSource::DateTimeFunctions() const {
  const Variant value = GetDBMSInfo("DateTimeFunctions", false);
  return value.IsEmptyOrNull() ? 0 : value.ToInt32();
}

// Unlike the capability members, this one raises when the load fails, so false means that the
// loaded list lacks the name. Only the presence of the key is tested, not the value stored under
// it.
bool CDataSource::ProcSupported(const std::string& proc_name) const {
  const auto procedures = GetDBMSInfo("SupportedProc", true).As<PropertyDictionary>();
  return procedures && procedures->Lookup(proc_name);
}

bool CDataSource::IsOracle() const { return DBMSName() == "Oracle"; }

Variant CDataSource::GetDBMSInfo(const std::string& name, bool raise_error) const {
  const auto group = DbmsGroup(Parser());
  // Anything but true under "Connected", such as the value of a property just created, starts a
  // load. A failed load leaves it unset, so the next call connects and tries again.
  if (group->CreateProperty("Connected")->Value() != Variant(true) && !LoadDBMSInfo(raise_error)) {
    return {};
  }
  return group->Property(name)->Value();
}

// Works on a connection of its own, so the caller's connection and transaction are not involved. A
// ComError outside the two inner handlers ends the load, and `raise_error` decides whether it is
// thrown on or becomes false.
bool CDataSource::LoadDBMSInfo(bool raise_error) const {
  try {
    // Phase one: the load's own connection and the group.
    const std::string connect_string = Parser().ConStr();
    auto connection = fa::Connection::Create();
    connection->Open(connect_string);
    const auto group = DbmsGroup(Parser());

    // Phase two: what the provider reports; a property it cannot give
    // keeps its default (or, for the function masks, what it had).
    try {
      connection->Properties().Refresh();
    } catch (const ComError&) {
    }
    // Each property has its own handler, so one that cannot be read or converted is skipped and
    // the following ones are still cached.
    for (std::size_t i = 0; i < std::size(kProductProperties); ++i) {
      try {
        const auto property = group->CreateProperty(kProductProperties[i].cached);
        const ConnectionProperties& reported = connection->Properties();
        if (reported.Has(kProductProperties[i].reported)) {
          property->SetValue(Cached(i, reported.Item(kProductProperties[i].reported)));
        } else if (i < kPropertiesWithDefaults) {
          // With neither reported, "IEF" (index 4) is cached as false, while "NumericFunctions"
          // (index 5) is left unwritten.
          property->SetValue(DefaultOf(i));
        }
      } catch (const ComError&) {
      }
    }

    // Phase three: the stored procedures; "Connected" comes last, so a
    // reader that finds it true finds everything else written.
    auto procedures = PropertyDictionary::Create();
    auto rows = Recordset::Create();
    rows->Open("SELECT FProcName FROM t_SupportedProc", connection, ado::adOpenForwardOnly,
               ado::adLockReadOnly, ado::adCmdText);
    for (; !rows->Eof(); rows->MoveNext()) {
      // The dictionary serves as a set: the first column is the key and true merely a marker, so a
      // name listed twice does no harm.
      procedures->SetValue(rows->GetFields().Item(std::size_t{0}).Value().ToText(), Variant(true));
    }
    rows->Close();
    group->CreateProperty("SupportedProc")->SetValue(Variant(procedures));
    // Kept as the load used it, less any password.
    group->CreateProperty("ConnectString")->SetValue(Variant(WithoutPasswords(connect_string)));
    group->CreateProperty("Connected")->SetValue(Variant(true));
    connection->Close();
    return true;
  } catch (const ComError&) {
    if (raise_error) throw;
    return false;
  }
}

// Decides whether the records a connection has collected amount to an error, since providers also
// leave warnings and notices there. With no records it returns before the checking component is
// created.
bool CDataSource::HasADOError(fa::Connection& connection, bool raise_error) const {
  const std::vector<DiagnosticRecord>& errors = connection.Errors().Records();
  if (errors.empty()) return false;
  bool found = false;
  std::int32_t number = 0;
  std::string report;
  std::shared_ptr<ICheckADOError> checker;
  try {
    checker = ComponentRegistry::Instance().CreateAs<ICheckADOError>(progid::kCheckADOError);
  } catch (const ComError& error) {
    number = error.Number();
    report = "Number:" + std::to_string(error.Number()) + "\r\n" +
             "Description:" + error.Description() + "\r\n";
    // Without a checker the records cannot be judged, so the failure to create it counts as the
    // error. Setting `found` also keeps the loop from calling the null `checker`.
    found = true;
  }
  for (const DiagnosticRecord& record : errors) {
    // The first record judged an error supplies the number, and later ones are not judged. Of
    // three records where the second is an error, the number is the second's and the report lists
    // all three.
    if (!found && AsBool(checker->IsError(record))) {
      number = record.number;
      found = true;
    }
    AppendRecord(report, record);
  }
  // The report travels only in the exception; a caller that passes false learns just that there
  // was an error.
  if (found && raise_error) throw ComError(number, "", report);
  return found;
}

}  // namespace fa
