// SPDX-License-Identifier: MIT
// The `image` command group: images kept as resources of the calling page's window, made from
// encoded bytes, a file or raw RGBA, and read back as RGBA and size. docs/COMMANDS.md gives
// the argument and answer shapes.
#pragma once

#include <memory>

#include "shell/commands/command_group.h"
#include "shell/commands/image_pixels.h"
#include "shell/commands/window_resources.h"

namespace tavolo::shell::commands {

class ImageResource : public Resource {
 public:
  explicit ImageResource(Pixbuf pixbuf) : pixbuf_(std::move(pixbuf)) {}
  GdkPixbuf* pixbuf() const { return pixbuf_.get(); }

 private:
  Pixbuf pixbuf_;
};

// A list of bytes given as a JSON array of whole numbers from 0 to 255.
[[nodiscard]] Result<std::vector<uint8_t>> byte_array_arg(const Json& args, const char* name);

// The groups that share the resources keep them alive together.
std::unique_ptr<CommandGroup> make_image_commands(std::shared_ptr<WindowResources> resources);

}  // namespace tavolo::shell::commands
