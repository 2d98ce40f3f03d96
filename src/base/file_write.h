// Files a program writes where others may have planted something: the
// stored pages of a capture, a download named on the command line.
#pragma once

#include <cstdio>
#include <string>

namespace orvine {

// The file at path opened for writing, created or emptied, without
// following a link at its name (O_NOFOLLOW): a link planted at a name that
// can be guessed would otherwise turn the write into one to the file it
// points at. nullptr with errno set (ELOOP for a link).
std::FILE* OpenFileForWritingNoFollow(const std::string& path);

// A stream that writes through a copy of the descriptor fd, so closing the
// stream leaves fd open. nullptr with errno set.
std::FILE* OpenStreamOnCopyOf(int fd);

}  // namespace orvine
