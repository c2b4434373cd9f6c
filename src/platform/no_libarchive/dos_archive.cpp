// Archive files for a build without libarchive (the web page): no file is
// taken for an archive, so packs are listed and read as the plain files they
// are.
#include "platform/dos_archive.h"

bool ArchiveName(const std::string&) { return false; }

bool ArchiveSigned(int) { return false; }

std::shared_ptr<const Archive> LoadArchive(const std::string&) { return nullptr; }

int OpenArchiveFile(const std::string&, const Archive&) { return -1; }

std::shared_ptr<const std::string> MemberContents(int, const ArchiveItem&) { return nullptr; }

void ForgetArchives() {}
