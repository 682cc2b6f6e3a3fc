#pragma once

class LayerGroup;
class Panel;

// At start: the first line or area layer of the map with a walk journal a
// crash left is offered back. Recover makes it the survey layer with the
// journal's vertices, paused, so the survey can go on or be created; Drop
// removes the journal. A journal that cannot be read is reported and kept.
// False when nothing was offered.
bool OfferUnfinishedSurvey(Panel& root, LayerGroup& map);
