<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message><source>Setup layers</source><translation>Настройка слоёв</translation></message>
    <message><source>Personal access </source><translation>Персональный доступ </translation></message>
    <message><source>Alarms comments </source><translation>Комментарии тревог </translation></message>
    <message><source>Reload</source><translation>Обновить</translation></message>
    <message><source>Add_sub_layer</source><translation>Добавить подслой</translation></message>
    <message><source>Del</source><translation>Удалить</translation></message>
    <message><source>  : Setup Layers</source><translation>  : Настройка слоёв</translation></message>
    <message><source>  : Personal Access</source><translation>  : Персональный доступ</translation></message>
    <message><source>Name</source><translation>Название</translation></message>
    <message><source>Description</source><translation>Описание</translation></message>
    <message><source>Select parent element.</source><translation>Выберите родительский элемент.</translation></message>
    <message><source>You can not delete root layer.</source><translation>Корневой слой удалить нельзя.</translation></message>
    <message><source>You can delete only last element in branch.</source><translation>Удалить можно только последний элемент ветви.</translation></message>
    <message><source>The parent layer has no id yet: name it and wait for the server first.</source><translation>У родительского слоя ещё нет номера: сначала дайте ему имя и дождитесь ответа сервера.</translation></message>
    <message><source>The layer is being created: delete it once the server has given its id.</source><translation>Слой создаётся: удалите его, когда сервер даст ему номер.</translation></message>
    <message><source>The layer &quot;%1&quot; was not created.</source><translation>Слой «%1» не создан.</translation></message>
    <message><source>The layer &quot;%1&quot; was not renamed: %2. Reload the layers to see the name stored now.</source><translation>Слой «%1» не переименован: %2. Обновите слои, чтобы увидеть сохранённое имя.</translation></message>
    <message><source>Not sent: there is no link to the server. The changes are kept.</source><translation>Не отправлено: нет связи с сервером. Изменения сохранены в редакторе.</translation></message>
    <message><source>Not saved: the server %1 is not running. The changes are kept.</source><translation>Не сохранено: сервер %1 не запущен. Изменения сохранены в редакторе.</translation></message>
</context>
<context>
    <name>SetupAlarmsText</name>
    <message><source>Not sent: there is no link to the server. The changes are kept.</source><translation>Не отправлено: нет связи с сервером. Изменения сохранены в редакторе.</translation></message>
    <message><source>Not saved: the server %1 is not running. The changes are kept.</source><translation>Не сохранено: сервер %1 не запущен. Изменения сохранены в редакторе.</translation></message>
    <message><source>Alarm</source><translation>Тревога</translation></message>
    <message><source>Cancel</source><translation>Отмена</translation></message>
    <message><source>Test</source><translation>Проверка</translation></message>
    <message><source>Received</source><translation>Принята</translation></message>
    <message><source>SendGroup</source><translation>Выслана группа</translation></message>
    <message><source>Arrival</source><translation>Прибытие</translation></message>
    <message><source>Reason</source><translation>Причина</translation></message>
    <message><source>Close</source><translation>Закрыта</translation></message>
    <message><source>Alarm status</source><translation>Статус тревоги</translation></message>
    <message><source>Comment text</source><translation>Текст комментария</translation></message>
    <message><source>Reload</source><translation>Обновить</translation></message>
    <message><source>Add comment</source><translation>Добавить комментарий</translation></message>
    <message><source>Del comment</source><translation>Удалить комментарий</translation></message>
    <message><source>New typical comment </source><translation>Новый типовой комментарий </translation></message>
    <message><source>  : Setup Alarms Comments</source><translation>  : Комментарии тревог</translation></message>
</context>
<context>
    <name>SaveNotSent</name>
    <message><source>No answer from the server %1: the link to the supervisor was lost before the save was answered. The changes are kept: save them again.</source><translation>Нет ответа от сервера %1: связь с супервизором прервалась до ответа на сохранение. Изменения сохранены в редакторе: сохраните их снова.</translation></message>
</context>
</TS>
