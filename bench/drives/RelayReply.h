#pragma once

#include <string>

// The string value of a key in the drive relay's flat JSON reply, picked out
// as a libcurl user would; the relay's session names carry no escapes.
inline std::string RelayReplyValue(const std::string& reply, const char* key)
{
    const std::string quoted = std::string("\"") + key + "\"";
    size_t at = reply.find(quoted);
    if (at == std::string::npos)
        return {};
    at = reply.find('"', reply.find(':', at + quoted.size()));
    if (at == std::string::npos)
        return {};
    const size_t end = reply.find('"', at + 1);
    return end == std::string::npos ? std::string() : reply.substr(at + 1, end - at - 1);
}
