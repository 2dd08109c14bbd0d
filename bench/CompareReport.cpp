// Reduces the JSON that fastatus_bench writes (--benchmark_format=json) to
// one line per operation, engine, table size and subtree size: the median
// wall time of the component, of the bare floor and of the same-work floor,
// the component's ratio to each, and the median round trips per call of
// each side (PostgreSQL only: SQLite runs in the process).
//
//   fastatus_bench_report [--json] FILE...
//
// Each repetition is one sample; aggregate entries and runs that ended in an
// error are left out, so the result does not depend on which aggregates the
// run asked for. Cases that lack the component or the bare floor are named
// on stderr; a case without a same-work side (the preview) shows none.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// In the order the table lists them.
constexpr std::string_view kOperations[] = {
    "GetDetail", "GetDetailByNumber", "GetList", "Create", "UpdateRename", "UpdateMove", "Delete"};
constexpr std::string_view kEngines[] = {"sqlite", "postgresql"};

std::size_t RankOf(std::string_view value, const auto& order) {
  return static_cast<std::size_t>(std::find(std::begin(order), std::end(order), value) -
                                  std::begin(order));
}

struct CaseKey {
  std::string operation;
  std::string engine;
  std::int64_t rows = 0;
  std::int64_t subtree = 0;

  friend bool operator<(const CaseKey& a, const CaseKey& b) {
    return std::make_tuple(RankOf(a.operation, kOperations), a.operation,
                           RankOf(a.engine, kEngines), a.engine, a.rows, a.subtree) <
           std::make_tuple(RankOf(b.operation, kOperations), b.operation,
                           RankOf(b.engine, kEngines), b.engine, b.rows, b.subtree);
  }
};

enum class Side { kComponent, kFloor, kSameWork };
constexpr std::size_t kSides = 3;

std::optional<Side> SideNamed(std::string_view name) {
  if (name == "component") return Side::kComponent;
  if (name == "floor") return Side::kFloor;
  if (name == "same_work") return Side::kSameWork;
  return std::nullopt;
}

// Every repetition's figures of one case, by side.
struct Samples {
  std::vector<double> ns[kSides];
  std::vector<double> round_trips[kSides];
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

// The number after "label:" in `part`; nothing when the part is not that.
std::optional<std::int64_t> Labelled(const std::string& part, std::string_view label) {
  if (part.size() <= label.size() + 1 || part.compare(0, label.size(), label) != 0 ||
      part[label.size()] != ':') {
    return std::nullopt;
  }
  try {
    return std::stoll(part.substr(label.size() + 1));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

double NanosecondsPer(const std::string& unit) {
  if (unit == "ns") return 1;
  if (unit == "us") return 1e3;
  if (unit == "ms") return 1e6;
  if (unit == "s") return 1e9;
  throw std::runtime_error("unknown time unit '" + unit + "'");
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return std::nan("");
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Adds the repetitions of one benchmark output to `cases`. Names read
// Operation/engine/rows:N/subtree:S/side, possibly followed by more parts
// that Google Benchmark adds (such as "real_time").
void Collect(const json& output, std::map<CaseKey, Samples>& cases) {
  for (const json& entry : output.at("benchmarks")) {
    if (entry.value("run_type", "iteration") != "iteration") continue;
    if (entry.value("error_occurred", false)) continue;
    const std::vector<std::string> parts =
        Split(entry.value("run_name", entry.at("name").get<std::string>()), '/');
    if (parts.size() < 5) continue;
    const std::optional<std::int64_t> rows = Labelled(parts[2], "rows");
    const std::optional<std::int64_t> subtree = Labelled(parts[3], "subtree");
    const std::optional<Side> side = SideNamed(parts[4]);
    if (!rows || !subtree || !side) continue;
    const double ns = entry.at("real_time").get<double>() *
                      NanosecondsPer(entry.value("time_unit", std::string("ns")));
    Samples& samples = cases[CaseKey{parts[0], parts[1], *rows, *subtree}];
    const auto index = static_cast<std::size_t>(*side);
    samples.ns[index].push_back(ns);
    // A counter of Google Benchmark sits beside the times.
    if (const auto trips = entry.find("round_trips"); trips != entry.end() && trips->is_number())
      samples.round_trips[index].push_back(trips->get<double>());
  }
}

// The medians of one case. A figure a side did not report is absent.
struct Line {
  CaseKey key;
  double component_ns;
  double floor_ns;
  std::optional<double> same_work_ns;
  std::optional<double> round_trips[kSides];

  [[nodiscard]] double Ratio() const { return component_ns / floor_ns; }
  [[nodiscard]] std::optional<double> SameWorkRatio() const {
    if (!same_work_ns) return std::nullopt;
    return component_ns / *same_work_ns;
  }
};

std::optional<double> MedianIfAny(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  return Median(values);
}

std::vector<Line> Reduce(const std::map<CaseKey, Samples>& cases) {
  std::vector<Line> lines;
  for (const auto& [key, samples] : cases) {
    const auto& component = samples.ns[static_cast<std::size_t>(Side::kComponent)];
    const auto& floor = samples.ns[static_cast<std::size_t>(Side::kFloor)];
    if (component.empty() || floor.empty()) {
      std::cerr << "fastatus_bench_report: " << key.operation << '/' << key.engine
                << "/rows:" << key.rows << "/subtree:" << key.subtree << " lacks the "
                << (component.empty() ? "component" : "floor") << " side\n";
      continue;
    }
    Line line{key,
              Median(component),
              Median(floor),
              MedianIfAny(samples.ns[static_cast<std::size_t>(Side::kSameWork)]),
              {}};
    for (std::size_t side = 0; side < kSides; ++side)
      line.round_trips[side] = MedianIfAny(samples.round_trips[side]);
    lines.push_back(line);
  }
  return lines;
}

// A duration with a unit that keeps it between 1 and 1000.
std::string Duration(double ns) {
  const char* unit = "ns";
  for (const char* larger : {"us", "ms", "s"}) {
    if (ns < 1000) break;
    ns /= 1000;
    unit = larger;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", ns, unit);
  return text;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Round trips per call: whole numbers as such, averages with two decimals.
std::string Trips(const std::optional<double>& trips) {
  if (!trips) return "-";
  return std::fabs(*trips - std::round(*trips)) < 0.005 ? Fixed(std::round(*trips), 0)
                                                        : Fixed(*trips, 2);
}

void PrintTable(const std::vector<Line>& lines, std::ostream& out) {
  const std::vector<std::string> headings = {
      "operation", "engine",    "rows",       "subtree", "component",   "floor",
      "ratio",     "same_work", "same_ratio", "trips",   "floor_trips", "same_work_trips"};
  std::vector<std::vector<std::string>> cells;
  for (const Line& line : lines) {
    const std::optional<double> same_ratio = line.SameWorkRatio();
    cells.push_back({line.key.operation, line.key.engine, std::to_string(line.key.rows),
                     std::to_string(line.key.subtree), Duration(line.component_ns),
                     Duration(line.floor_ns), Fixed(line.Ratio(), 2),
                     line.same_work_ns ? Duration(*line.same_work_ns) : "-",
                     same_ratio ? Fixed(*same_ratio, 2) : "-", Trips(line.round_trips[0]),
                     Trips(line.round_trips[1]), Trips(line.round_trips[2])});
  }
  std::vector<std::size_t> widths;
  for (const std::string& heading : headings) widths.push_back(heading.size());
  for (const auto& row : cells) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  // Names to the left, numbers to the right.
  const auto print_row = [&](const std::vector<std::string>& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string padding(widths[i] - row[i].size(), ' ');
      out << (i == 0 ? "" : "  ") << (i < 2 ? row[i] + padding : padding + row[i]);
    }
    out << '\n';
  };
  print_row(headings);
  std::vector<std::string> rule;
  for (const std::size_t width : widths) rule.emplace_back(width, '-');
  print_row(rule);
  for (const auto& row : cells) print_row(row);
}

// A figure rounded to `decimals`, or null when the side did not report it.
nlohmann::ordered_json Rounded(const std::optional<double>& value, int decimals) {
  if (!value) return nullptr;
  const double scale = std::pow(10.0, decimals);
  return std::round(*value * scale) / scale;
}

nlohmann::ordered_json Nanoseconds(const std::optional<double>& value) {
  if (!value) return nullptr;
  return std::llround(*value);
}

void PrintJson(const std::vector<Line>& lines, std::ostream& out) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const Line& line : lines) {
    nlohmann::ordered_json object;
    object["operation"] = line.key.operation;
    object["engine"] = line.key.engine;
    object["rows"] = line.key.rows;
    object["subtree"] = line.key.subtree;
    object["component_ns"] = std::llround(line.component_ns);
    object["floor_ns"] = std::llround(line.floor_ns);
    object["ratio"] = std::round(line.Ratio() * 1000) / 1000;
    object["same_work_floor_ns"] = Nanoseconds(line.same_work_ns);
    object["same_work_ratio"] = Rounded(line.SameWorkRatio(), 3);
    object["round_trips"] = Rounded(line.round_trips[0], 3);
    object["floor_round_trips"] = Rounded(line.round_trips[1], 3);
    object["same_work_round_trips"] = Rounded(line.round_trips[2], 3);
    array.push_back(object);
  }
  out << array.dump(2) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  bool as_json = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--json") {
      as_json = true;
    } else if (argument == "-h" || argument == "--help") {
      std::cout << "usage: fastatus_bench_report [--json] FILE...\n";
      return 0;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: fastatus_bench_report [--json] FILE...\n";
    return 2;
  }
  try {
    std::map<CaseKey, Samples> cases;
    for (const std::string& file : files) {
      std::ifstream in(file);
      if (!in) throw std::runtime_error("cannot read " + file);
      Collect(json::parse(in), cases);
    }
    const std::vector<Line> lines = Reduce(cases);
    if (as_json) {
      PrintJson(lines, std::cout);
    } else {
      PrintTable(lines, std::cout);
    }
  } catch (const std::exception& error) {
    std::cerr << "fastatus_bench_report: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
