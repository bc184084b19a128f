// Helpers shared by the session's source files; not for other components.
#pragma once

#include <memory>

#include "engine/session.hpp"
#include "cos/incremental.hpp"
#include "cos/writer.hpp"

namespace quillery::engine {

// Puts the store's information entries into the record: every slot when
// `replace`, else only the slots the record lacks.
void fill_info(DocInfo& info, const cos::Document& store, bool replace);
// The bytes the render pool draws: the current bytes with missing
// appearances drawn.
SharedBuffer display_bytes(Editor* editor, const SharedBuffer& current);
std::unique_ptr<render::RenderPool> new_pool(const SharedBuffer& bytes,
                                             const render::RenderConfig& config);
std::shared_ptr<const std::vector<forms::Field>> read_fields(Editor* editor);
// Whether the store holds changes that are not in its file bytes.
bool has_pending(const cos::Document& store);
// Plain bytes of a certificate-protected store, for display and checks.
Result<SharedBuffer, std::string> certificate_render_bytes(const cos::Document& store);
bool certificate_protected(const cos::Document& store);

} // namespace quillery::engine
