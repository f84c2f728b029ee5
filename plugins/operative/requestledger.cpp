/*
 * Counts outstanding requests per answer name: asked() raises the count, take() lowers it, and an
 * entry that reaches zero is removed. Events pass without touching the counts.
 */
#include "plugins/operative/requestledger.h"

void RequestLedger::asked(const QString& command)
{
    ++pending[answerName(command)];
}

bool RequestLedger::take(const QString& answer)
{
    if (isEvent(answer))
        return true;
    auto it = pending.find(answer);
    if (it == pending.end())
        return false;
    // After two requests of one name the first answer leaves 1, the second erases the entry and a
    // third is refused.
    if (--it.value() <= 0)
        pending.erase(it);
    return true;
}

bool RequestLedger::isEvent(const QString& answer)
{
    return answer == QLatin1String("Every_sections_state") || answer == QLatin1String("Check_pos_in_alarmzones")
        || answer == QLatin1String("Update_sects_perehvat") || answer == QLatin1String("Set_check_mode");
}

QString RequestLedger::answerName(const QString& command)
{
    if (command == QLatin1String("Set_perehvat_onoff"))
        return QStringLiteral("Set_check_mode");
    if (command == QLatin1String("Alarms_fix_comment"))
        return QStringLiteral("Alarms_load_comments");
    return command;
}
