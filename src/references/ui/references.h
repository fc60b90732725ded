#pragma once
// The reference books' wiring at start: the settings tab's "Редактировать справочники", the
// counterparty card's role picker and "Добавить польз. параметры", and the value windows'
// "Загрузка из Excel".

namespace kv::references {

void registerReferenceServices();

}  // namespace kv::references
