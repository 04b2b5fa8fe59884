#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

namespace brevaro {

// A std::map whose copies share one tree until one of them changes (copy on write). For maps
// that repeat across thousands of records: a copy costs one reference, not a node per entry.
// Reading looks like std::map; the changing calls copy the tree first when it is shared.
template <class Key, class Value>
class SharedMap
{
public:
    using Map = std::map<Key, Value>;
    using key_type = Key;
    using mapped_type = Value;
    using value_type = typename Map::value_type;
    using size_type = typename Map::size_type;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    SharedMap() = default;
    SharedMap(std::initializer_list<value_type> entries) : SharedMap(Map(entries)) {}
    // Implicit: a plain map becomes the shared tree.
    SharedMap(Map map)
        : m_map(map.empty() ? nullptr : std::make_shared<Map>(std::move(map)))
    {
    }

    const_iterator begin() const { return map().begin(); }
    const_iterator end() const { return map().end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator find(const Key &key) const { return map().find(key); }
    const Value &at(const Key &key) const { return map().at(key); }
    bool contains(const Key &key) const { return map().contains(key); }
    size_type count(const Key &key) const { return map().count(key); }
    size_type size() const { return map().size(); }
    bool empty() const { return map().empty(); }
    const Map &map() const { return m_map ? *m_map : emptyMap(); }

    Value &operator[](const Key &key) { return own()[key]; }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(const Key &key, Args &&...args)
    {
        return own().try_emplace(key, std::forward<Args>(args)...);
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(Args &&...args)
    {
        return own().emplace(std::forward<Args>(args)...);
    }
    template <class V>
    std::pair<iterator, bool> insert_or_assign(const Key &key, V &&value)
    {
        return own().insert_or_assign(key, std::forward<V>(value));
    }
    size_type erase(const Key &key) { return m_map ? own().erase(key) : 0; }
    void clear() { m_map.reset(); }

    // True when both share one tree: equal without comparing entries.
    bool sharesWith(const SharedMap &other) const { return m_map == other.m_map; }

    friend bool operator==(const SharedMap &a, const SharedMap &b)
    {
        return a.m_map == b.m_map || a.map() == b.map();
    }
    friend bool operator==(const SharedMap &a, const Map &b) { return a.map() == b; }

private:
    static const Map &emptyMap()
    {
        static const Map empty;
        return empty;
    }

    Map &own()
    {
        if (!m_map)
            m_map = std::make_shared<Map>();
        else if (m_map.use_count() > 1)
            m_map = std::make_shared<Map>(*m_map);
        return *m_map;
    }

    std::shared_ptr<Map> m_map;
};

} // namespace brevaro
