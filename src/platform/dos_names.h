// DOS 8.3 names for host directory entries: the short names of one directory
// (kept names and VFAT-style aliases), names typed by the program packed into
// the 11-byte directory form, and the wildcard templates of a search.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A name as a DOS directory stores it: 8 base and 3 extension characters,
// upper case, padded with blanks, no dot.
struct Name83 {
    char c[11];
    friend bool operator==(const Name83&, const Name83&) = default;
};

// "NAME.EXT" as DOS reports a stored name: no blanks, no dot without an
// extension.
std::string ShownName(const Name83& name);

// The short names given out in one directory, kept as a VFAT volume keeps
// them: a host name that has had a short name keeps it, and a short name once
// given is never given to another host name, even after its own has gone (a
// listing on screen may still show it).
struct ShortNameBook {
    std::unordered_map<std::string, Name83> given;  // host name -> its short name
    std::unordered_set<std::string> taken;          // the 11 bytes of every name given
    std::unordered_map<std::string, unsigned> nextTail;  // per alias stem: no lower tail is free
};

// The short names of one directory, index for index with `hostNames`, which
// must be in byte order. Names the book has keep theirs; of the others, valid
// 8.3 names that no other new name equals without regard to case keep their
// upper-case selves when free, all others get the lowest free "~N" aliases,
// in that order.
std::vector<Name83> ShortNames(ShortNameBook& book, const std::vector<std::string>& hostNames);
// The same for a directory seen for the first time.
std::vector<Name83> ShortNames(const std::vector<std::string>& hostNames);

// The book of a directory for the life of the process, by a key naming the
// directory (its host path; an archive's path and the member directory's).
ShortNameBook& BookOf(const std::string& directory);

// A name as the program typed it (one path component, "." and ".." excluded)
// in the stored form: upper case, base and extension cut to 8 and 3, trailing
// blanks dropped. False for what cannot name an entry: wildcards, an empty
// base, a second dot.
bool PackName(const char* text, size_t length, Name83& out);

// The 11-position template of a search pattern's last component: "?" matches
// any character, "*" fills the rest of its field with "?".
Name83 SearchTemplate(const char* text, size_t length);
bool TemplateMatches(const Name83& pattern, const Name83& name);
