#pragma once
// The spreadsheet templates the program carries live with the storage layer, which writes
// the persistent ones at start-up (storage/xls_templates.h). The lists name them here too.

#include "storage/xls_templates.h"

namespace kadrela::reports {

using storage::ensureStartupTemplates;
using storage::prepareTemplate;
using storage::TemplateInfo;
using storage::templateCatalogue;
using storage::templateInfo;
using storage::writeDefaultTemplate;
using storage::writeEmbeddedResource;

} // namespace kadrela::reports
