// Lists the usage statuses of a database, creates one, and reads it back:
//
//   list_create_read "ConnectString={Provider=SQLite;Data Source=fastatus.db};LANGUAGE=CHS;..."
//
// Exits with 0 when the status read back is the one created, 1 otherwise.
#include <fastatus/fastatus.h>

#include <cstdint>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " DESCRIPTOR\n";
    return 2;
  }
  const std::string dsn = argv[1];
  fa::DefaultComponents::Register();
  try {
    const auto list = fa::StatusInfo().GetList(dsn);
    std::int64_t count = 0;
    for (; !list->Eof(); list->MoveNext()) ++count;
    std::cout << "statuses: " << count << "\n";

    auto properties = fa::PropertyDictionary::Create();
    properties->SetValue("FNumber", fa::Variant("98"));
    properties->SetValue("FName", fa::Variant("示例"));
    properties->SetValue("FWhetherDepr", fa::Variant(std::int32_t{1}));
    const std::int32_t id = fa::StatusUpdate().Create(dsn, *properties);
    std::cout << "created: " << id << "\n";

    const auto row = fa::StatusInfo().GetDetail(dsn, id);
    const std::string name = row->Value("FName").ToText();
    std::cout << "read back: " << row->Value("FNumber").ToText() << " " << name << "\n";
    return name == "示例" ? 0 : 1;
  } catch (const fa::ComError& error) {
    std::cerr << error.Number() << " " << error.Source() << ": " << error.Description() << "\n";
    return 1;
  }
}
