#pragma once

#include "utils/Exceptions.h"

namespace corvane {

// A report layout that cannot be read or used: the message names the layout and the reason.
class EReportLayout : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EReportLayout"; }
};

} // namespace corvane
