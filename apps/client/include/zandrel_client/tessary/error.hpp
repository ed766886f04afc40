// The one error value of the drawing side's asset building: a single message, shown alone, with the
// diagnostic form TessaryAssetError("message") that start-up prints.
#pragma once

#include <string_view>

#include "zandrel_content/error.hpp"

namespace zandrel_client::tessary {

class TessaryAssetError : public zandrel_content::OneLineError<TessaryAssetError> {
  public:
    static constexpr std::string_view kTypeName = "TessaryAssetError";
    using OneLineError::OneLineError;
};

}  // namespace zandrel_client::tessary
