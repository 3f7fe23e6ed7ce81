// The cluster solver's value, its member functions and its saved form.
#include "gamescript/ScriptVarClusterSolver.h"

#include "gamescript/GameScriptBinding.h"
#include "gamescript/ScriptVarVector2d.h"
#include "kmgen_lib/csb.h"
#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"

CScriptVarClusterSolver::CScriptVarClusterSolver() : m_root(std::make_unique<km::_clusterRoot>()) {}

CScriptVarClusterSolver::~CScriptVarClusterSolver() = default;

bool CScriptVarClusterSolver::save(km::_datastream& stream) const
{
    return m_root->write(stream);
}

bool CScriptVarClusterSolver::load(km::_datastream& stream)
{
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

CScriptVarClusterSolver* self(CScriptValue* object)
{
    return object ? dynamic_cast<CScriptVarClusterSolver*>(object->getReferencedVar()) : nullptr;
}

// The cluster of a script index, or null outside 0 to count - 1.
const km::_clusterNode* clusterAt(CScriptVarClusterSolver& solver, int32_t index)
{
    if (index < 0 || index >= solver.root().childCount())
        return nullptr;
    return solver.root().child(index);
}

} // namespace

bool clustersolver_init(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(pt2Ds[], iMaxRadius)", {"array.pt2d&,*"}, answer))
        return answer;
    CScriptVarClusterSolver* solver = self(object);
    auto* points = dynamic_cast<CScriptArray*>(ScriptArgVariable(line, 0));
    if (!solver || !points)
        return false;
    km::_clusterRoot& root = solver->root();
    root.clear();
    for (int32_t i = 0; i < points->getCount(); ++i) {
        const CScriptValue* element = points->elementAt(i);
        const int32_t packed = element ? element->getValue() : 0;
        root.addChild(
            new km::_clusterNode(static_cast<float>(Pt2dX(packed)), static_cast<float>(Pt2dY(packed)), 0.0f));
    }
    root.mergeLimit = ScriptArgFloat(line, 1);
    line->setResultLong(1);
    return true;
}

bool clustersolver_process(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "()\t\t\t// returns true, when finished", {""}, answer))
        return answer;
    CScriptVarClusterSolver* solver = self(object);
    if (!solver)
        return false;
    line->setResultLong(solver->root().mergeClosestChildren(1) ? 1 : 0);
    return true;
}

bool clustersolver_getClusterCount(CScriptValue* object, CScriptContext* context, CScriptLine* line,
                                   int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    CScriptVarClusterSolver* solver = self(object);
    if (!solver)
        return false;
    line->setResultLong(solver->root().childCount());
    return true;
}

bool clustersolver_getClusterPos(CScriptValue* object, CScriptContext* context, CScriptLine* line,
                                 int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(iIndex)\t\t\t\t// returns a pt2d", {"*"}, answer))
        return answer;
    CScriptVarClusterSolver* solver = self(object);
    if (!solver)
        return false;
    const km::_clusterNode* cluster = clusterAt(*solver, ScriptArgLong(line, 0));
    line->setResultLong(cluster ? PackPt2d(ScriptFloatToInt(cluster->x), ScriptFloatToInt(cluster->y)) : -1);
    return true;
}

bool clustersolver_getClusterRadius(CScriptValue* object, CScriptContext* context, CScriptLine* line,
                                    int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(iIndex)\t\t\t// returns a pt2d", {"*"}, answer))
        return answer;
    CScriptVarClusterSolver* solver = self(object);
    if (!solver)
        return false;
    const km::_clusterNode* cluster = clusterAt(*solver, ScriptArgLong(line, 0));
    line->setResultFloat(cluster ? cluster->radius : 0.0f);
    return true;
}
