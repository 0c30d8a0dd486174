#pragma once

#include <iosfwd>

#include "io/output_buffer.hpp"
#include "scene/io/scene_read.hpp"
#include "scene/scene.hpp"

namespace wireview {

// The scene as compact binary, for the pipe between the import child and the
// viewer: the same table as the native text holds, at a fraction of the cost
// of formatting and parsing it. It is never a file format; the native text is.

// Writes every used slot of `objects` (IsUsedSlot), as WriteSceneText does,
// leaving what it puts in `out` for its owner to flush.
void WriteSceneBinary(const Scene& scene, OutputBuffer& out);
// The same into a stream, flushed.
void WriteSceneBinary(const Scene& scene, std::ostream& out);

// Reads one scene written by WriteSceneBinary into a fresh table, through
// AllocPoints, SetPoint, LinkPoints and AddFace, so that their bounds hold;
// nothing is returned unless all of it has read. It reads exactly the payload
// and no byte after it, so the caller can check what follows. The caps are
// those of the native reader, and every text must be one the native writer
// can write. `progress` hears the points read so far every few thousand
// points, links or faces; returning false abandons the read ("cancelled").
// The result's line is always 0.
SceneReadResult ReadSceneBinary(std::istream& in, const SceneReadProgress& progress = {},
                                const SceneReadLimits& limits = {});

}  // namespace wireview
