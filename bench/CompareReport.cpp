// Reduces the JSON that fastatus_bench writes (--benchmark_format=json) to
// one line per operation, engine, table size and subtree size: the median
// wall time of the component, that of the floor, and their ratio.
//
//   fastatus_bench_report [--json] FILE...
//
// Each repetition is one sample; aggregate entries and runs that ended in an
// error are left out, so the result does not depend on which aggregates the
// run asked for. Cases that lack one of the two sides are named on stderr.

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

struct Samples {
  std::vector<double> component_ns;
  std::vector<double> floor_ns;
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
    if (!rows || !subtree || (parts[4] != "component" && parts[4] != "floor")) continue;
    const double ns = entry.at("real_time").get<double>() *
                      NanosecondsPer(entry.value("time_unit", std::string("ns")));
    Samples& samples = cases[CaseKey{parts[0], parts[1], *rows, *subtree}];
    (parts[4] == "component" ? samples.component_ns : samples.floor_ns).push_back(ns);
  }
}

struct Line {
  CaseKey key;
  double component_ns;
  double floor_ns;
  [[nodiscard]] double Ratio() const { return component_ns / floor_ns; }
};

std::vector<Line> Reduce(const std::map<CaseKey, Samples>& cases) {
  std::vector<Line> lines;
  for (const auto& [key, samples] : cases) {
    if (samples.component_ns.empty() || samples.floor_ns.empty()) {
      std::cerr << "fastatus_bench_report: " << key.operation << '/' << key.engine
                << "/rows:" << key.rows << "/subtree:" << key.subtree << " lacks the "
                << (samples.component_ns.empty() ? "component" : "floor") << " side\n";
      continue;
    }
    lines.push_back({key, Median(samples.component_ns), Median(samples.floor_ns)});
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

void PrintTable(const std::vector<Line>& lines, std::ostream& out) {
  const std::vector<std::string> headings = {"operation", "engine", "rows", "subtree",
                                             "component", "floor",  "ratio"};
  std::vector<std::vector<std::string>> cells;
  for (const Line& line : lines) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f", line.Ratio());
    cells.push_back({line.key.operation, line.key.engine, std::to_string(line.key.rows),
                     std::to_string(line.key.subtree), Duration(line.component_ns),
                     Duration(line.floor_ns), ratio});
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
