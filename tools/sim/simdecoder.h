// The simulator decodes what it receives with the model's decoder (model/commanddecoder.h): the
// same vocabulary, meanings and actions the panel's own copy of what it sent uses.
#pragma once

#include "model/commanddecoder.h"

namespace vex::sim {

using namespace vex::model;  // NOLINT(google-build-using-namespace): the simulator's vocabulary
using SimDecoder = model::CommandDecoder;

}  // namespace vex::sim
