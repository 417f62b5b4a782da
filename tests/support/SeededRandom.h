#pragma once

#include <QList>
#include <QRandomGenerator>

// A repeatable source of random choices for the seeded fuzz tests: the same
// seed gives the same inputs, so a failure names the seed that shows it.
class SeededRandom
{
public:
    explicit SeededRandom(quint32 seed) : m_gen(seed) {}
    int below(int n) { return n <= 0 ? 0 : int(m_gen.bounded(quint32(n))); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); } // inclusive
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T& pick(const QList<T>& list) { return list[below(int(list.size()))]; }
    quint32 bits() { return m_gen.generate(); }
    QRandomGenerator& gen() { return m_gen; }

private:
    QRandomGenerator m_gen;
};
