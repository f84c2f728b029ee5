<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Alarms</name>
    <message>
        <source>Get</source>
        <translation>Получить</translation>
    </message>
    <message>
        <source>Setup panel On/Off</source>
        <translation>Панель настройки вкл/выкл</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Object</source>
        <translation>Объект</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Статус</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Fixed</source>
        <translation>Зафиксировано</translation>
    </message>
    <message>
        <source>Add text to default list</source>
        <translation>Добавить текст в список типовых</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <source>Select graphic objects</source>
        <translation>Выбрать графические объекты</translation>
    </message>
    <message>
        <source>Alarm zones by layers</source>
        <translation>Тревожные зоны по слоям</translation>
    </message>
    <message>
        <source>You receive no alarms of these zones: you are not their watcher (an administrator gives the right in the admin panel): %1.</source>
        <translation>Вы не получаете тревог этих зон: вы не назначены их наблюдателем (право выдаёт администратор в панели администратора): %1.</translation>
    </message>
    <message>
        <source> and %1 more</source>
        <translation> и ещё %1</translation>
    </message>
    <message>
        <source>Not saved: there is no link to the server. The changes are kept unsaved; save again once the link is back.</source>
        <translation>Не сохранено: нет связи с сервером. Изменения остаются несохранёнными; сохраните ещё раз, когда связь восстановится.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>These alarm zones were not saved:
%1
Your choice for them is kept unsaved; save again to store it over what they hold now, or reload.</source>
        <translation>Эти тревожные зоны не сохранены:
%1
Ваш выбор для них оставлен несохранённым; сохраните ещё раз, чтобы записать его поверх того, что в них сейчас, или перезагрузите.</translation>
    </message>
    <message>
        <source>Alarm journal</source>
        <translation>Журнал тревог</translation>
    </message>
    <message>
        <source>The comment was not changed: %1. The list shows the comments as stored.</source>
        <translation>Комментарий не изменён: %1. В списке показаны сохранённые комментарии.</translation>
    </message>
    <message>
        <source>The status change of the alarm of %1 was not recorded: %2. Its status is now %3. Your choice is kept unsaved: tick Fixed to record it anyway, or choose again.</source>
        <translation>Смена статуса тревоги объекта %1 не записана: %2. Сейчас её статус — %3. Ваш выбор оставлен незаписанным: отметьте «Зафиксировано», чтобы всё же записать его, или выберите заново.</translation>
    </message>
    <message>
        <source>The status change of the alarm of %1 was not recorded: %2. Your choice is kept unsaved: tick Fixed to record it again, or choose again.</source>
        <translation>Смена статуса тревоги объекта %1 не записана: %2. Ваш выбор оставлен незаписанным: отметьте «Зафиксировано», чтобы записать его ещё раз, или выберите заново.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Close</source>
        <translation>Закрыта</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Тревога</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Снята с контроля</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Проверка</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Принята</translation>
    </message>
    <message>
        <source>SendGroup</source>
        <translation>Группа выслана</translation>
    </message>
    <message>
        <source>Arrival</source>
        <translation>Прибытие</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Причина</translation>
    </message>
    <message>
        <source>Fix</source>
        <translation>Зафиксировать</translation>
    </message>
</context>
</TS>
