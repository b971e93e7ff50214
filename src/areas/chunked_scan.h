#ifndef VARNOCK_AREAS_CHUNKED_SCAN_H_
#define VARNOCK_AREAS_CHUNKED_SCAN_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "areas/scanner.h"

namespace varnock {

// Adds a block's text to out. Called on several threads at once, each with
// blocks of its own; it must touch nothing shared that it changes.
using BlockTextFn = std::function<void(const ScannedBlock& block, std::string& out)>;
// Takes the texts of the blocks, in file order, on the calling thread.
using TextFn = std::function<void(std::string_view text)>;

struct ChunkOptions {
  // How many bytes of the file a chunk holds, about: its lines up to the
  // last one that ends a block.
  size_t chunk_bytes = 128 * 1024;
  // Threads scanning chunks besides the caller's (none: every chunk on
  // the caller's, one after another).
  size_t workers = 0;
};

// The threads a long file's scan may use on this machine.
size_t ScanWorkers();

// Scans a control file for the texts of its blocks, as one Scanner reading
// it whole with options would hand the blocks over, and hands the texts on
// in file order, a stretch at a time.
//
// A long file is cut into chunks after lines that end a block, which the
// workers scan at once: each from the point where the first chunk ended,
// moved to its own start (no block open there). A chunk whose start turns
// out to be another (the chunks before it opened a division, say) is
// scanned again from the right one, with the chunks after it; a chunk that
// ends inside a block is scanned again with the rest of the file, by one
// scanner. Memory holds a few chunks for each worker, with their texts.
//
// Throws FatalError for a read error or a lack of memory; emit's throws
// pass through.
void ScanInChunks(Scanner::ReadFn read, const ScanOptions& options, const BlockTextFn& format,
                  const TextFn& emit, ChunkOptions chunks = {});

}  // namespace varnock

#endif  // VARNOCK_AREAS_CHUNKED_SCAN_H_
