#pragma once
// The Word templates' wiring at start: the settings tab's "Редактировать шаблоны", the party
// choice every contract document asks, the contract card's "Шаблоны (Word)" and the
// counterparty card's "Шаблоны Word"; the print layer behind every "Печать".

namespace kv::templates {

void registerTemplateWindows();

}  // namespace kv::templates
