#include "TrailWitnessHook.h"

#include <QHash>
#include <QString>

#include <utility>

namespace paramconfig {

namespace {

struct WitnessState
{
    TrailWitness witness;
    QHash<QString, int> depth; // open scopes per connection name
    QHash<QString, bool> marked;
};

// The program's connections live on its main thread, as its witness does.
WitnessState& State()
{
    static WitnessState state;
    return state;
}

} // namespace

void SetTrailWitness(TrailWitness witness)
{
    State().witness = std::move(witness);
}

void MarkTrailWritten(const QSqlDatabase& db)
{
    State().marked.insert(db.connectionName(), true);
}

TrailWriteScope::TrailWriteScope(const QSqlDatabase& db) : m_db(db)
{
    ++State().depth[m_db.connectionName()];
}

TrailWriteScope::~TrailWriteScope()
{
    WitnessState& state = State();
    const QString name = m_db.connectionName();
    if (--state.depth[name] > 0)
        return;
    state.depth.remove(name);
    if (!state.marked.take(name))
        return;
    // A witness that fails says so itself; the operation it follows is done.
    if (state.witness && m_db.isOpen())
        state.witness(m_db);
}

} // namespace paramconfig
