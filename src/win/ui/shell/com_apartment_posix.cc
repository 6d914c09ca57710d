/*
 * Off Windows the owner never enters COM, so entered() stays false.
 */
#include "win/ui/shell/com_apartment.h"

namespace orvane::ui {

comApartment::comApartment() = default;
comApartment::~comApartment() = default;

}  // namespace orvane::ui
