// The browser page of `fastatus serve` (web/: the page, its script, its
// style), built into the program so that it serves them without any file
// and without sending the browser to any other host.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace fa {

class WebAssets {
 public:
  struct Asset {
    std::string_view content;
    std::string_view media_type;
  };

  // The file served at `path`: "/" is the page itself, "/NAME" a file of
  // web/ by its name. None for any other path.
  static std::optional<Asset> Find(std::string_view path);
  // Every path Find answers, "/" first.
  static std::vector<std::string_view> Paths();
  // The media type of a file name, by its extension, with the character
  // set of the text types (the files are UTF-8).
  static std::string_view MediaTypeOf(std::string_view name);

  // One embedded file, as the build writes it (cmake/EmbedWeb.cmake).
  struct File {
    std::string_view path;
    const unsigned char* bytes;
    std::size_t size;
  };

 private:
  // Defined in the source file the build generates from web/.
  static std::span<const File> Files();
};

}  // namespace fa
