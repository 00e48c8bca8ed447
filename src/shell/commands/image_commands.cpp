// SPDX-License-Identifier: MIT
#include "shell/commands/image_commands.h"

#include <glib.h>

#include "shell/commands/command_table.h"

namespace tavolo::shell::commands {
namespace {

// Makes images from raw pixels, encoded bytes or a file, keeps them as window resources and reads
// them back. The three makers end in keep, which stores the image and answers with what the store
// returns; the two readers find an image by its `rid` and the calling context. A failure at any
// step returns early, so a bad image is never stored.
Result<int64_t> dimension_arg(const Json& args, const char* name) {
  // Either sign passes here; image_from_rgba refuses values below 1. A number too big for int64_t,
  // such as 18446744073709551615, turns into -1 and is refused there too.
  if (!args.contains(name) || !args[name].is_number_integer())
    return fail(std::string("argument '") + name + "' must be a whole number");
  return args[name].get<int64_t>();
}

class ImageCommands : public CommandTable {
 public:
  explicit ImageCommands(std::shared_ptr<WindowResources> resources)
      : CommandTable("image"), owned_resources_(std::move(resources)), resources_(*owned_resources_) {
    add("new", [this](const Json& args, const CallContext& call) -> Result<Json> {
      auto rgba = TAVOLO_TRY(byte_array_arg(args, "rgba"));
      const auto width = TAVOLO_TRY(dimension_arg(args, "width"));
      const auto height = TAVOLO_TRY(dimension_arg(args, "height"));
      return keep(call, image_from_rgba(std::move(rgba), width, height));
    });
    add("from_bytes", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto bytes = TAVOLO_TRY(byte_array_arg(args, "bytes"));
      return keep(call, image_from_encoded(bytes));
    });
    add("from_path", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto path = TAVOLO_TRY(text_arg(args, "path"));
      // No working directory of the page's to resolve against: a relative path would name a
      // file by accident.
      if (!g_path_is_absolute(path.c_str())) return fail("argument 'path' must be an absolute path");
      return keep(call, image_from_file(path));
    });
    add("rgba", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto image = TAVOLO_TRY(resources_.get<ImageResource>(call, args, "rid", "image"));
      // The answer is a plain JSON array, the form `new` takes: a 2 × 3 image gives 24 numbers.
      return Json(rgba_of(image->pixbuf()));
    });
    add("size", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto image = TAVOLO_TRY(resources_.get<ImageResource>(call, args, "rid", "image"));
      return Json{{"width", gdk_pixbuf_get_width(image->pixbuf())},
                  {"height", gdk_pixbuf_get_height(image->pixbuf())}};
    });
  }

 private:
  // Takes the maker's result unopened, so its refusal reaches the page in its own words.
  Result<Json> keep(const CallContext& call, Result<Pixbuf> image) {
    auto pixbuf = TAVOLO_TRY(std::move(image));
    return Json(TAVOLO_TRY(resources_.add(call, std::make_shared<ImageResource>(std::move(pixbuf)))));
  }

  // Must stay declared before resources_: members are initialized in this order, and the reference
  // is bound through this pointer.
  std::shared_ptr<WindowResources> owned_resources_;
  WindowResources& resources_;
};

}  // namespace

Result<std::vector<uint8_t>> byte_array_arg(const Json& args, const char* name) {
  const auto problem = [name] {
    return fail(std::string("argument '") + name + "' must be an array of bytes (0 to 255)");
  };
  if (!args.is_object() || !args.contains(name) || !args[name].is_array()) return problem();
  std::vector<uint8_t> bytes;
  bytes.reserve(args[name].size());
  for (const Json& value : args[name]) {
    // The range is checked before narrowing, or 256 would become 0. One bad element refuses the
    // whole list; an empty list passes.
    if (!value.is_number_unsigned() || value.get<uint64_t>() > 255) return problem();
    bytes.push_back(static_cast<uint8_t>(value.get<uint64_t>()));
  }
  return bytes;
}

std::unique_ptr<CommandGroup> make_image_commands(std::shared_ptr<WindowResources> resources) {
  return std::make_unique<ImageCommands>(std::move(resources));
}

}  // namespace tavolo::shell::commands
