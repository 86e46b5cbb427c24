// The rules that judge a ticket's optional property values against its
// project's settings before anything is written. They guard the writers
// only: the ticket parser reads a hand-written value unchanged even when
// these rules would refuse it.
//
// PropertiesConfig::accept and EstimateConfig::vocabulary are declared with
// their types in project.h and defined in property_rules.cc.
#ifndef TARNWICK_CORE_PROJECT_PROPERTY_RULES_H_
#define TARNWICK_CORE_PROJECT_PROPERTY_RULES_H_

#include <string>

#include "core/project/project.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::core::project {

// The Accepts column of the agent contract for one property; it does not
// look at whether the property is on.
std::string property_rule(ticket::Property property, const PropertiesConfig& config);

}  // namespace tarnwick::core::project

#endif  // TARNWICK_CORE_PROJECT_PROPERTY_RULES_H_
