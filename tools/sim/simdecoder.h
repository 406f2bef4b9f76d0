// The simulator decodes what it receives with the model's decoder (model/commanddecoder.h): the
// same vocabulary, meanings and actions the panel's own copy of what it sent uses.
#pragma once

#include "model/commanddecoder.h"

namespace vex::sim {

using namespace vex::model;  // the decoder's and the model's names are the simulator's
using SimDecoder = model::CommandDecoder;

}  // namespace vex::sim
