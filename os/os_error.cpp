// The messages of the os layer's errors, read from the one table in os_error.h.
#include "os/os_error.h"

namespace os
{

// Expands the table of errors into the cases of two switches, one giving the message and one the
// name, so a new row in the table reaches both without a change here.
const char16_t* ErrorText(Error error)
{
    switch (error)
    {
// The empty u"" joins the table's plain literal and makes the whole a char16_t string.
#define QUORVEL_OS_ERROR_TEXT(name, text)                                                          \
    case Error::name:                                                                              \
        return u"" text;
        QUORVEL_OS_ERRORS(QUORVEL_OS_ERROR_TEXT)
#undef QUORVEL_OS_ERROR_TEXT
    }
    return u"the system refused";
}

const char* ErrorName(Error error)
{
    switch (error)
    {
#define QUORVEL_OS_ERROR_NAME(name, text)                                                          \
    case Error::name:                                                                              \
        return #name;
        QUORVEL_OS_ERRORS(QUORVEL_OS_ERROR_NAME)
#undef QUORVEL_OS_ERROR_NAME
    }
    return "Other";
}

} // namespace os
