// orvine-cli engines learn (engines_learn.cpp), a subcommand of engines.
#pragma once

#include "cli/cli.h"

namespace orvine::cli {

int EnginesLearn(const Args& args);

}  // namespace orvine::cli
