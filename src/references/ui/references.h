#pragma once
// The reference books' wiring at start: the settings tab's "Редактировать справочники", the
// counterparty card's role picker and "Добавить польз. параметры", the value windows'
// "Загрузка из Excel", and the pickers "currency" and "category" (core/pickers.h).

namespace kv::references {

void registerReferenceServices();

}  // namespace kv::references
