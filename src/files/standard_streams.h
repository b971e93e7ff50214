#ifndef VARNOCK_FILES_STANDARD_STREAMS_H_
#define VARNOCK_FILES_STANDARD_STREAMS_H_

namespace varnock {

// Opens /dev/null onto each of standard input, output and error that is
// closed (a program started by cron or with ">&-"), so that no file the
// program opens later takes one of their numbers: a message or a listing
// written to "standard output" would otherwise land in the control file.
// Each is opened the other way round (input for writing, output and error
// for reading), so that a read or a write still fails as on the closed
// stream (EBADF) and a command that needs the stream tells so.
// Returns false when a closed one could not be filled.
bool FillStandardStreams();

}  // namespace varnock

#endif  // VARNOCK_FILES_STANDARD_STREAMS_H_
