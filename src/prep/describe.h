// What the import and the repair found and did, in words: the lines that
// zorvik and zorvik-batch print before the counts, and the rows of
// zorvik-prep's report.
#ifndef ZORVIK_PREP_DESCRIBE_H
#define ZORVIK_PREP_DESCRIBE_H

#include <array>
#include <string>

#include "prep/import.h"
#include "prep/repair.h"

// One line each, with their line ends: what the import found and did, ending
// with the name of the augmented file the run derives (`augmented`); what
// repair mended ("nothing to mend" when every count is 0); how far the object
// was moved to put the centre of its bounding box at the origin. What zorvik
// and zorvik-batch print for an imported mesh.
std::string describeImport(const char *path, const ImportReport &report,
                           const std::string &augmented);
std::string describeRepair(const RepairCounts &counts);
std::string describeCentre(const std::array<double, 3> &shift);

// zorvik-prep's report rows, with their line ends: "Input:   <path> (<format>:
// ...)" and the three "Repair:" rows, every count given; `minShare` is the
// --min-component-share asked for.
std::string describeInputRow(const char *path, const ImportReport &report);
std::string describeRepairRows(const RepairCounts &counts, double minShare);

#endif
