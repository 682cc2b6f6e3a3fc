#pragma once

#include "foundation/JsonReader.h"
#include "foundation/String.h"

#include <cstdint>

// The reply reading of Cloud::ReadReply for readers that take the tokens as
// JsonText: the visitor is called inline and no token is copied unless it
// holds escapes, which matters for replies of many thousand rows.
namespace Cloud {

namespace ReplyParts {
// False, with a line in the cloud log, when the reply is no JSON object.
bool IsObject(const String& reply);
// The failures below name the last request and the byte of its reply where
// the reading stopped, as "at byte 438 of 506".
void LogMalformed(int64_t offset, int64_t length);
// A visitor gave up at the member name (empty for an element).
void NoteStopped(const JsonText& name, int64_t offset, int64_t length);
// The reply said no success.
void NoteRefused();
// A non-empty "errorMsg" becomes an error box.
void ShowError(const JsonText& message);
int ErrorCode(const JsonText& value);
} // namespace ReplyParts

// The rules of ReadReply: "success", "errorMsg" and, when errorCode is
// given, "errorCode" of the outermost object are handled here (code 5002
// keeps its message silent), every other token goes to
// own(token, const JsonText& name, const JsonText& value, depth), which
// answers false to fail the reading.
template <class Own>
bool ReadReplyTexts(const String& reply, bool successStart, Own&& own, int* errorCode = nullptr)
{
    if (errorCode)
        *errorCode = 0;
    if (!ReplyParts::IsObject(reply))
        return false;
    bool success = successStart;
    JsonReader reader;
    reader.SetText(reply.GetText());
    JsonText name, value;
    for (;;) {
        const int token = reader.NextText(name, value);
        if (token == JsonReader::kError) {
            ReplyParts::LogMalformed(reader.GetOffset(), reply.GetLength());
            return false;
        }
        if (token == JsonReader::kEndOfInput) {
            if (!success)
                ReplyParts::NoteRefused();
            return success;
        }
        const int depth = reader.GetDepth();
        if (token == JsonReader::kValue && depth == 0) {
            if (name.Is("success")) {
                success = value.Is("true");
                continue;
            }
            if (errorCode && name.Is("errorCode")) {
                *errorCode = ReplyParts::ErrorCode(value);
                continue;
            }
            if (name.Is("errorMsg")) {
                if (!value.IsEmpty() && !(errorCode && *errorCode == 5002))
                    ReplyParts::ShowError(value);
                continue;
            }
        }
        if (!own(token, name, value, depth)) {
            ReplyParts::NoteStopped(name, reader.GetOffset(), reply.GetLength());
            return false;
        }
    }
}

} // namespace Cloud
