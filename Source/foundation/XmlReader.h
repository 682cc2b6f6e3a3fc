#pragma once

#include "foundation/Array.h"
#include "foundation/BlockInput.h"
#include "foundation/File.h"
#include "foundation/String.h"

// Small pull reader for XML, shaped like JsonReader: every Next returns one
// token (start tag, attribute, text, element end) with the name of the
// element it belongs to. It keeps the names of the open elements on a stack
// and reads CDATA sections; comments, processing instructions and document
// type declarations are passed over. The XML declaration arrives as an
// element named "?xml" with its attributes, so that a caller can pick the
// code page from its "encoding". Namespaces are not interpreted: a prefixed
// name is just a name.
//
// Texts and attribute values come back in the source's own bytes, with the
// predefined entities and character references decoded (into the file's
// code page for a single-byte file; a character the page lacks keeps its
// reference as written).
class XmlReader : private BlockInput {
public:
    // Token kinds of Next.
    static constexpr int kError = 0;
    static constexpr int kStartTag = 1; // "<" and a name, now on top of the stack
    static constexpr int kEndElement = 2; // "/>", "?>" or an end tag; the name removed
    static constexpr int kAttribute = 3; // inside a start tag
    static constexpr int kText = 4; // text between tags, or a CDATA section
    static constexpr int kEndOfInput = 5; // only whitespace left, every element closed

    XmlReader();
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Starts over on a NUL-terminated UTF-8 text that the caller keeps
    // (null reads as the empty text); closes the file.
    void SetText(const char* text);

    // The file source: open it for reading, then call StartFile. The code
    // page may be changed later (after the declaration); it only decides how
    // character references are written.
    File& GetFile() { return m_file; }
    void StartFile();

    // Next token. elementName is set to the innermost open element first
    // (empty at the top level); the other two are emptied. After kError or
    // kEndOfInput the caller stops.
    int Next(String& elementName, String& attributeName, String& value);

    // End test of a name, value or text at the current character.
    bool IsDelimiter(bool singleQuoted, bool doubleQuoted);

private:
    void SkipWhitespace();
    // Appends bytes to m_token until a byte of the table; references are
    // decoded when decode is set. False when the input ends first.
    bool Scan(const bool* stop, bool decode);
    void DecodeReference();
    void AppendCharacter(unsigned code, const char* raw, int rawLength);
    bool ReadCdata(String& value);
    // Passes over "<!--...-->", "<!...>" and "<?...?>"; false at the end of input.
    bool SkipComment();
    bool SkipDeclaration();
    bool SkipProcessingInstruction();
    bool Push(const Array<char>& name);
    void Pop();
    // The ">" that ends an element: kEndElement with the element popped, or kError.
    int CloseElement();
    static bool CopyOut(const Array<char>& bytes, String& out);

    bool m_inTag = false;
    // Open elements, innermost last; popped slots keep their buffers.
    Array<String> m_stack;
    Array<char> m_token;
};

// A cursor over an XML text for the readers that only need to find elements
// (server capabilities, feature schemas): no tree is built and no token is
// read. Positions are byte offsets into `text`; an element's text runs from
// `innerStart` to `end`, both included.
class XmlTag {
public:
    String text;
    int innerStart = 0;
    int end = 0;
    int contentStart = 0;

    // The next element whose tag starts with "<" + name (letter case ignored,
    // so a name also finds longer tags it begins), starting at or after from
    // and before to (0: the end of the text). False when there is none or
    // when it is not closed within the bounds.
    bool Find(const char* name, int from, int to);
};
