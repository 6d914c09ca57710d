/*
 * Looks up the chosen exit node in the network map by stable ID and reports whether it is usable
 * and what it is called. Both functions scan the peers in order and treat a missing map or an
 * empty choice as nothing chosen.
 */
#include "win/ui/exit_node_status.h"

namespace orvane::ui {
namespace {

const netmap::Node* chosenPeer(const netmap::NetworkMap& nm, const ipn::PrefsView& prefs) {
  for (const auto& peer : nm.Peers) {
    // Peers with an empty StableID never match.
    if (peer && !peer->StableID.empty() && peer->StableID == prefs.ExitNodeID()) return &*peer;
  }
  return nullptr;
}

}  // namespace

bool exitNodeUnavailable(const netmap::NetworkMap* nm, const ipn::PrefsView& prefs) {
  if (!nm || prefs.ExitNodeID().empty()) return false;
  const netmap::Node* peer = chosenPeer(*nm, prefs);
  return !peer || !peer->IsExitNode();
}

std::string selectedExitNodeName(const netmap::NetworkMap* nm, const ipn::PrefsView& prefs) {
  if (!nm || prefs.ExitNodeID().empty()) return "";
  const netmap::Node* peer = chosenPeer(*nm, prefs);
  if (!peer) return "";
  return peer->User == nm->User ? peer->ComputedNameWithHost : peer->ComputedName;
}

}  // namespace orvane::ui
