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
  fastatus::RegisterDefaultComponents();
  const fastatus::Statuses statuses(argv[1]);
  try {
    std::cout << "statuses: " << statuses.List().size() << "\n";

    const std::int32_t id =
        statuses.Create({{"FNumber", "98"}, {"FName", "示例"}, {"FWhetherDepr", 1}});
    std::cout << "created: " << id << "\n";

    const fastatus::Row row = statuses.Detail(id);
    const std::string name = row.Get("FName").ToText();
    std::cout << "read back: " << row.Get("FNumber").ToText() << " " << name << "\n";
    return name == "示例" ? 0 : 1;
  } catch (const fastatus::Error& error) {
    std::cerr << error.Number() << " " << error.Source() << ": " << error.Description() << "\n";
    return 1;
  }
}
