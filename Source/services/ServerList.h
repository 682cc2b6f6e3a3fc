#pragma once

#include "foundation/File.h"
#include "foundation/String.h"
#include "foundation/WholeFileSave.h"

#include <functional>
#include <string>
#include <vector>

// The text files of the server lists ("Ravolin.wfs", ".wms", ".tms" in the
// data root): blocks opened by a "Begin <kind> Data" line, key=value lines
// and a closing "End". The three lists share this reader and writer.
namespace ServerList {

// DataRoot + "Ravolin" + extension.
String PathOf(const char* extension);

// Reads the list at path. A line equal to beginLine (letter case ignored)
// calls begin; "End" lines are passed over; every other line is split into
// a key and a value and handed to key once a block has begun. False when
// the file cannot be opened (nothing is called then).
bool Read(const char* path, const char* beginLine, const std::function<void()>& begin,
    const std::function<void(const String& key, const String& value)>& key);

// A password as read from a list: the clear text behind a sealed value,
// otherwise the value itself (lists written earlier hold it in the clear).
String OpenPassword(const String& stored);

// Gathers a list's lines; Commit saves them whole (a failed save leaves
// the old list and tells the user).
class Writer {
public:
    explicit Writer(const char* path);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Line(const char* text);
    // A tab, key, "=" and the value (quoted when it would not read back).
    void Key(const char* key, const char* value);
    void Int(const char* key, int value);
    void Real(const char* key, double value); // "%.12g"
    // The sealed form; a secret that cannot be sealed is left empty rather
    // than written in the clear.
    void Password(const char* key, const char* clear);
    SaveResult Commit();

private:
    String m_path;
    std::vector<std::string> m_lines;
};

} // namespace ServerList
