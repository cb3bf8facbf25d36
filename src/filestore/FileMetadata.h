#pragma once

#include <sys/stat.h>

// Gives a replacement file what decides who may use the file it replaces:
// owner and group, the extended attributes (the access ACL among them) and
// the mode bits. Returns 0, or the errno of the step that failed; then the
// replacement must not take the old file's place, since it could open the
// file to someone the old one kept out.
int CopyFileMetadata(int fromFd, const struct stat &from, int toFd);
