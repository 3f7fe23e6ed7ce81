// The script class "clustersolver": groups pt2d points into clusters of bounded size, one merge
// per call, over the general library's point cluster tree.
#pragma once
#include "gamescript/GameScriptBinding.h"
#include "kmgen_lib/_clusterNode.h"
#include "zaririvo_lib/ScriptValue.h"

#include <memory>

class CScriptVarClusterSolver : public CScriptValue
{
public:
    CScriptVarClusterSolver();
    ~CScriptVarClusterSolver() override;

    const char* getClassName() const override { return "clustersolver"; }
    // Not copied by assignment: every number is accepted and nothing changes.
    bool setValue(int32_t) override { return true; }
    bool assignFrom(CScriptValue*) override { return true; }
    bool save(km::_datastream& stream) const override;
    // A damaged record (cut short, counts beyond the data, too deep) changes nothing.
    bool load(km::_datastream& stream) override;

    km::_clusterRoot& root() { return *m_root; }
    const km::_clusterRoot& root() const { return *m_root; }

private:
    std::unique_ptr<km::_clusterRoot> m_root;
};

GAME_SCRIPT_CALLBACK(clustersolver_init);
GAME_SCRIPT_CALLBACK(clustersolver_process);
GAME_SCRIPT_CALLBACK(clustersolver_getClusterCount);
GAME_SCRIPT_CALLBACK(clustersolver_getClusterPos);
GAME_SCRIPT_CALLBACK(clustersolver_getClusterRadius);
