#pragma once

// The process-wide dictionary of user-interface texts: English text in,
// text of the chosen language out. Loaded from a language file of the
// folder "Lang/"; an empty dictionary gives the English interface.
class Translation {
public:
    // Replaces the dictionary by the pairs of the file: lines of key, then
    // translation; empty lines and lines beginning with "/" between pairs
    // are comments; "\n" in either stands for a line feed. False when the
    // file cannot be opened (the dictionary is then empty) or when an empty
    // translation line ends the file early (the pairs before it stay).
    // Lookups on other threads go on against the previous dictionary until
    // the new one is complete.
    static bool Load(const char* path);

    // The translation of text, or text itself (the same pointer) when the
    // dictionary has no entry. Keys compare with the case fold of String.
    // A returned translation stays valid for the rest of the run.
    static const char* Lookup(const char* text);

    // Pairs in the current dictionary.
    static int GetCount();
};
