// The directory listing: drives, plain subdirectories and art files of the
// current directory, sorted by name, with their SAUCE title and author.
#include "browser/listing.h"

#include <cstring>

#include "browser/sauce.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/pc.h"

Text<12> EntryName[ListingSize + 1];
Text<16> EntryTitle[ListingSize + 1];
Text<14> EntryAuthor[ListingSize + 1];
uint8_t EntryKind[ListingSize + 1];
int16_t EntryCount = 0;

const Text<5> FileMasks[5] = {"*.ans", "*.asc", "*.txt", "*.pcx", "*.pcb"};

namespace {

// The search record that find first and next fill (the disk transfer area).
uint8_t SearchRecord[43];
constexpr int SearchAttribute = 0x15;
constexpr int SearchName = 0x1E;

template <int Max>
Text<Max> Blanks() {
    Text<Max> t;
    while (t.len < Max) t.Append(' ');
    return t;
}

template <int Max, int M>
Text<Max> FilledWithBlanks(const Text<M>& s) {
    Text<Max> t = s;
    while (t.len < Max) t.Append(' ');
    return t;
}

// The 301st entry and the ones after it are left out: the tables hold 300
// and nothing past them is written.
void AddEntry(const Text<12>& name, uint8_t kind) {
    if (EntryCount >= ListingSize) return;
    ++EntryCount;
    EntryName[EntryCount] = FilledWithBlanks<12>(name);
    EntryKind[EntryCount] = kind;
}

Text<12> FoundName() {
    Text<12> name;
    int n = 0;
    while (n < 13 && SearchRecord[SearchName + n] != 0) ++n;
    name.Assign(SearchRecord + SearchName, n);
    return name;
}

// Runs one directory search and hands every item found to `take`; any error
// of find first or find next ends the search.
template <typename Take>
void Search(const Text<5>& pattern, uint16_t mask, Take take) {
    uint8_t asciz[6];
    pattern.CopyZ(asciz);
    Regs r;
    r.ax = 0x1A00;
    r.data = SearchRecord;
    Interrupt(0x21, r);
    r = Regs();
    r.ax = 0x4E00;
    r.cx = mask;
    r.data = asciz;
    Interrupt(0x21, r);
    while (!r.cf && EntryCount < ListingSize) {
        take();
        r = Regs();
        r.ax = 0x4F00;
        Interrupt(0x21, r);
    }
}

void SwapNames(int i, int j) {
    const Text<12> t = EntryName[i];
    EntryName[i] = EntryName[j];
    EntryName[j] = t;
}

}  // namespace

Text<255> BareName(const Text<12>& name) {
    Text<255> bare;
    for (int i = 0; i < name.len && name.ch[i] != ' '; ++i) bare.Append(name.ch[i]);
    return bare;
}

Text<26> ListDrives() {
    Text<26> drives;
    for (uint8_t letter = 'A'; letter <= 'Z'; ++letter) {
        uint8_t drive_text[3] = {letter, ':', 0};
        uint8_t fcb[37] = {};
        Regs r;
        r.ax = 0x2906;
        r.data = drive_text;
        r.extra = fcb;
        Interrupt(0x21, r);
        if (r.al() != 0xFF) drives.Append(letter);
    }
    return drives;
}

void BuildListing() {
    EntryCount = 0;
    SetTextColor(7);
    const Text<255> path = CurrentDir();
    MoveCursor(static_cast<int16_t>(40 - path.len / 2), 1);
    WriteText(path);

    for (int i = 1; i <= ListingSize; ++i) {
        EntryName[i].Clear();
        EntryTitle[i].Clear();
        EntryAuthor[i].Clear();
        EntryKind[i] = 0;
    }

    const Text<26> drives = ListDrives();
    for (int i = 0; i < drives.len; ++i) {
        Text<12> name = "[-";
        name.Append(drives.ch[i]);
        name.Append("-]");
        AddEntry(name, KindDrive);
    }
    Search("*.*", KindDirectory, [] {
        if (SearchRecord[SearchAttribute] == KindDirectory) AddEntry(FoundName(), KindDirectory);
    });
    for (const Text<5>& mask : FileMasks) {
        Search(mask, KindFile, [] { AddEntry(FoundName(), KindFile); });
    }

    // A drive entry never takes part in an exchange, so the drives keep their
    // place and the directories behind them end in order.
    int lastDirectory = 0;
    int lastDrive = 0;
    for (int i = 1; i <= EntryCount; ++i) {
        if (EntryKind[i] == KindDirectory) lastDirectory = i;
        if (EntryKind[i] == KindDrive) lastDrive = i;
    }
    for (int i = 1; i <= lastDirectory; ++i)
        for (int j = i; j <= lastDirectory; ++j)
            if (TextLess(EntryName[j], EntryName[i]) && EntryName[i].At(1) != '[') SwapNames(i, j);
    const int firstFile = (lastDirectory > 0 ? lastDirectory : lastDrive) + 1;
    for (int i = firstFile; i <= EntryCount; ++i)
        for (int j = i; j <= EntryCount; ++j)
            if (TextLess(EntryName[j], EntryName[i])) SwapNames(i, j);

    for (int i = 1; i <= EntryCount; ++i) {
        EntryAuthor[i] = Blanks<14>();
        EntryTitle[i] = Blanks<16>();
        if (EntryKind[i] == KindFile) {
            ReadSauce(BareName(EntryName[i]));
            if (SauceIdentified()) {
                EntryAuthor[i] = FilledWithBlanks<14>(SauceAuthor());
                EntryTitle[i] = FilledWithBlanks<16>(SauceTitle());
            }
        }
        if (EntryKind[i] == KindDirectory) EntryTitle[i] = FilledWithBlanks<16>(Text<16>("Directory"));
        if (EntryKind[i] == KindDrive) EntryTitle[i] = FilledWithBlanks<16>(Text<16>("Drive"));
    }
}
