#include "launcher/argument_tail.h"

ArgumentTail DeriveArgumentTail(const char* commandLine)
{
    const unsigned char* next = reinterpret_cast<const unsigned char*>(commandLine);
    if (*next == '"') {
        // A double-byte character's trail byte can look like the closing quote.
        for (++next; *next != '\0' && *next != '"'; ++next) {
            if (IsDBCSLeadByte(*next) && next[1] != '\0')
                ++next;
        }
        if (*next == '"')
            ++next;
    } else {
        while (*next > ' ')
            ++next;
    }
    while (*next != '\0' && *next <= ' ')
        ++next;
    return reinterpret_cast<ArgumentTail>(next);
}
