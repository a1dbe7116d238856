#pragma once
// Registers the creators of the item-information providers this library holds with the core's
// provider list, each for its fixed slot. The application calls it once before the core services
// start; the providers are then made when the list is filled.

namespace twk {

void RegisterInfoProviders();

}  // namespace twk
