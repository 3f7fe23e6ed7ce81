// The cluster solver's value, its member functions and its saved form.
#include "gamescript/ScriptVarClusterSolver.h"

#include "gamescript/GameScriptBinding.h"
#include "gamescript/ScriptVarVector2d.h"
#include "kmgen_lib/csb.h"
#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"

// Lets a script group points through a cluster tree that each value owns. Init empties the tree
// and adds one child per packed point, Process asks for one round of merging, and the count,
// position and radius functions read the tree's present children by index. A script fills the tree
// before it merges, and an index may name another cluster after the next Process, Init or load.
CScriptVarClusterSolver::CScriptVarClusterSolver() : m_root(std::make_unique<km::_clusterRoot>()) {}

CScriptVarClusterSolver::~CScriptVarClusterSolver() = default;

bool CScriptVarClusterSolver::save(km::_datastream& stream) const
{
    return m_root->write(stream);
}

bool CScriptVarClusterSolver::load(km::_datastream& stream)
{
    // The record is read into a fresh tree, so one that fails halfway leaves m_root alone, and the
    // stream goes back to where it stood. Success frees the old tree, so a reference taken from
    // root() earlier must not be used after a load.
    auto loaded = std::make_unique<km::_clusterRoot>();
    const int32_t start = stream.getPos();
    if (!loaded->read(stream)) {
        stream.setPos(start);
        return false;
    }
    m_root = std::move(loaded);
    return true;
}

namespace {

// The cluster of a script index, or null outside 0 to count - 1.
const km::_clusterNode* clusterAt(CScriptVarClusterSolver& solver, int32_t index)
{
    if (index < 0 || index >= solver.root().childCount())
        return nullptr;
    return solver.root().child(index);
}

GameScriptResult Init(CScriptVarClusterSolver& solver, CScriptArray* points, float maxRadius)
{
    if (!points)
        return GameScriptResult::failed();
    km::_clusterRoot& root = solver.root();
    root.clear();
    for (int32_t i = 0; i < points->getCount(); ++i) {
        const CScriptValue* element = points->elementAt(i);
        // A missing element counts as the packed value 0 and still adds a point, so no array entry
        // is skipped.
        const int32_t packed = element ? element->getValue() : 0;
        root.addChild(
            new km::_clusterNode(static_cast<float>(Pt2dX(packed)), static_cast<float>(Pt2dY(packed)), 0.0f));
    }
    root.mergeLimit = maxRadius;
    return 1;
}

int32_t Process(CScriptVarClusterSolver& solver)
{
    // A script calls this in a loop until it gets 1, which the help text below explains as
    // finished.
    return solver.root().mergeClosestChildren(1) ? 1 : 0;
}

int32_t ClusterCount(CScriptVarClusterSolver& solver)
{
    return solver.root().childCount();
}

int32_t ClusterPos(CScriptVarClusterSolver& solver, int32_t index)
{
    const km::_clusterNode* cluster = clusterAt(solver, index);
    // The centre goes back to whole numbers to fit a packed pt2d, and -1 stands for an index
    // without a cluster.
    return cluster ? PackPt2d(ScriptFloatToInt(cluster->x), ScriptFloatToInt(cluster->y)) : -1;
}

float ClusterRadius(CScriptVarClusterSolver& solver, int32_t index)
{
    const km::_clusterNode* cluster = clusterAt(solver, index);
    return cluster ? cluster->radius : 0.0f;
}

} // namespace

GAME_SCRIPT_FUNCTION(clustersolver_init, Init, "(pt2Ds[], iMaxRadius)", "array.pt2d&,*")
GAME_SCRIPT_FUNCTION(clustersolver_process, Process, "()\t\t\t// returns true, when finished", "")
GAME_SCRIPT_FUNCTION(clustersolver_getClusterCount, ClusterCount, "()", "")
GAME_SCRIPT_FUNCTION(clustersolver_getClusterPos, ClusterPos, "(iIndex)\t\t\t\t// returns a pt2d", "*")
GAME_SCRIPT_FUNCTION(clustersolver_getClusterRadius, ClusterRadius, "(iIndex)\t\t\t// returns a pt2d", "*")
