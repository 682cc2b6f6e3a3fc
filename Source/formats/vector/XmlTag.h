#pragma once

#include "foundation/String.h"

// A cursor over an XML text for the readers that only need to find elements
// (server capabilities, feature schemas): no tree is built. Positions are
// byte offsets into `text`; an element's text runs from `innerStart` to
// `end`, both included.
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
