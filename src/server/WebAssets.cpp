/*
 * Looks request paths up in the embedded file table, by exact and case-sensitive comparison, and
 * pairs the bytes found with a media type taken from the extension. No content is copied: an Asset
 * only views the table's bytes.
 */
#include "server/WebAssets.h"

#include <array>
#include <utility>

namespace fa {

namespace {

constexpr std::string_view kPage = "/index.html";

}  // namespace

std::string_view WebAssets::MediaTypeOf(std::string_view name) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (name.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

std::optional<WebAssets::Asset> WebAssets::Find(std::string_view path) {
  // The page is stored under its file name alone, so "/" is mapped before the search.
  if (path == "/") path = kPage;
  for (const File& file : Files()) {
    if (file.path == path) {
      // The table holds bytes; the answer's body is those bytes as text.
      const std::string_view content(reinterpret_cast<const char*>(file.bytes), file.size);
      return Asset{content, MediaTypeOf(file.path)};
    }
  }
  return std::nullopt;
}

// "/" has no table entry of its own, so a table of three files gives four paths.
std::vector<std::string_view> WebAssets::Paths() {
  std::vector<std::string_view> paths{"/"};
  for (const File& file : Files()) paths.push_back(file.path);
  return paths;
}

}  // namespace fa
