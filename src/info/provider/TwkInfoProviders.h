#pragma once
// Registers the creators of the item-information providers and the column providers this library
// holds with the core's lists, each for its fixed slot, and the maker of the job that reads cached
// values back. The application calls it once before the core services start; the providers are
// then made when the lists are filled.

namespace twk {

void RegisterInfoProviders();

}  // namespace twk
