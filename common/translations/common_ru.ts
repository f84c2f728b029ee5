<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Calendar</name>
    <message>
        <source>Input day</source>
        <translation>Выбор дня</translation>
    </message>
    <message>
        <source>Today is </source>
        <translation>Сегодня </translation>
    </message>
</context>
<context>
    <name>DialogObjsFromTo</name>
    <message>
        <source>Select objects</source>
        <translation>Выбор объектов</translation>
    </message>
    <message>
        <source>From</source>
        <translation>С</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Календарь</translation>
    </message>
    <message>
        <source>To</source>
        <translation>По</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Search objects</source>
        <translation>Поиск объектов</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Предыдущий</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Следующий</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Remember selection</source>
        <translation>Запомнить выбор</translation>
    </message>
    <message>
        <source>Player with Reports</source>
        <translation>Плеер с отчётами</translation>
    </message>
    <message>
        <source>Only Player</source>
        <translation>Только плеер</translation>
    </message>
    <message>
        <source>Only Reports</source>
        <translation>Только отчёты</translation>
    </message>
    <message>
        <source>View logs</source>
        <translation>Показать журналы</translation>
    </message>
    <message>
        <source>View packets</source>
        <translation>Показать пакеты</translation>
    </message>
    <message>
        <source>Match: %1</source>
        <translation>Найдено: %1</translation>
    </message>
    <message>
        <source>Match not found</source>
        <translation>Не найдено</translation>
    </message>
</context>
<context>
    <name>ServerTexts</name>
    <message>
        <source>Route - sector</source>
        <translation>Маршрут - участок</translation>
    </message>
    <message>
        <source>Time in - time out</source>
        <translation>Время входа - время выхода</translation>
    </message>
    <message>
        <source>Time event</source>
        <translation>Время события</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Событие</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Комментарий</translation>
    </message>
    <message>
        <source>Route (sectors)</source>
        <translation>Маршрут (участки)</translation>
    </message>
    <message>
        <source>Num cycles</source>
        <translation>Число циклов</translation>
    </message>
    <message>
        <source>Route</source>
        <translation>Маршрут</translation>
    </message>
    <message>
        <source>Sectors</source>
        <translation>Участки</translation>
    </message>
    <message>
        <source>On route</source>
        <translation>На маршруте</translation>
    </message>
    <message>
        <source>Time on route</source>
        <translation>Время на маршруте</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>да</translation>
    </message>
    <message>
        <source>no</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Нет связи</translation>
    </message>
    <message>
        <source>Graph objects</source>
        <translation>Графические объекты</translation>
    </message>
    <message>
        <source>Check rules</source>
        <translation>Правила контроля</translation>
    </message>
    <message>
        <source>Interception plans</source>
        <translation>Планы перехвата</translation>
    </message>
    <message>
        <source>Alarm zones</source>
        <translation>Тревожные зоны</translation>
    </message>
    <message>
        <source>Equipment messages</source>
        <translation>Получение сообщений с информацией о работе оборудования</translation>
    </message>
    <message>
        <source>Alarm messages</source>
        <translation>Получение тревожных сообщений</translation>
    </message>
    <message>
        <source>Movement messages</source>
        <translation>Получение сообщений о перемещении объекта</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>Разрешения</translation>
    </message>
    <message>
        <source>Showing the object on the map</source>
        <translation>Показ объекта на карте</translation>
    </message>
    <message>
        <source>Observation</source>
        <translation>Наблюдение</translation>
    </message>
    <message>
        <source>Command control</source>
        <translation>Управление</translation>
    </message>
    <message>
        <source>Mode change</source>
        <translation>Смена режима</translation>
    </message>
    <message>
        <source>Object setup</source>
        <translation>Настройка</translation>
    </message>
    <message>
        <source>Hide automatically</source>
        <translation>Автоматическое скрытие</translation>
    </message>
    <message>
        <source>Show automatically</source>
        <translation>Автоматический показ</translation>
    </message>
    <message>
        <source>Editing properties</source>
        <translation>Редактирование свойств</translation>
    </message>
    <message>
        <source>Meter data</source>
        <translation>Данные</translation>
    </message>
    <message>
        <source>Imbalance alarm</source>
        <translation>Тревога небаланс</translation>
    </message>
    <message>
        <source>For general control</source>
        <translation>для общего контроля</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Connection with the object lost. </source>
        <translation>Потеряна связь с объектом. </translation>
    </message>
    <message>
        <source>Connection with the object restored. </source>
        <translation>Связь с объектом восстановлена. </translation>
    </message>
    <message>
        <source>Monitoring message-&gt; </source>
        <translation>Мониторинговое cообщение-&gt; </translation>
    </message>
    <message>
        <source>The object stopped working. </source>
        <translation>Объект прекратил работу. </translation>
    </message>
    <message>
        <source>Active mode. </source>
        <translation>Активный режим. </translation>
    </message>
    <message>
        <source>Standby mode. </source>
        <translation>Ждущий режим. </translation>
    </message>
    <message>
        <source>Sleep mode. </source>
        <translation>Спящий режим. </translation>
    </message>
    <message>
        <source>Backup power normal. </source>
        <translation>Резервное электропитание в норме. </translation>
    </message>
    <message>
        <source>External power restored. </source>
        <translation>Внешнее электропитание восстановлено. </translation>
    </message>
    <message>
        <source>Unit case closed. </source>
        <translation>Корпус блока закрыт. </translation>
    </message>
    <message>
        <source> – alarm cleared. </source>
        <translation> – отбой тревоги. </translation>
    </message>
    <message>
        <source>Alarm cleared. </source>
        <translation>Отбой тревоги. </translation>
    </message>
    <message>
        <source>No navigation. </source>
        <translation>Нет навигации. </translation>
    </message>
    <message>
        <source>Satellite reception restored. </source>
        <translation>Прием сигналов спутников восстановлен. </translation>
    </message>
    <message>
        <source>Normal operation. </source>
        <translation>Нормальная работа. </translation>
    </message>
    <message>
        <source>Start after a hardware reset. </source>
        <translation>Старт после аппаратного сброса. </translation>
    </message>
    <message>
        <source>Unit switched on less than 2 minutes ago. </source>
        <translation>Блок включен менее 2-х минут назад. </translation>
    </message>
    <message>
        <source>Start after a timer reset. </source>
        <translation>Cтарт после сброса по таймеру. </translation>
    </message>
    <message>
        <source>Armed. </source>
        <translation>Взят под охрану. </translation>
    </message>
    <message>
        <source>Disarmed. </source>
        <translation>Снят с охраны. </translation>
    </message>
    <message>
        <source>Heating off. </source>
        <translation>Подогрев отключен. </translation>
    </message>
    <message>
        <source>Refuelling %1 l.</source>
        <translation>Заправка %1 л.</translation>
    </message>
    <message>
        <source>Firmware version: %1</source>
        <translation>Версия прошивки: %1</translation>
    </message>
    <message>
        <source>Black box reading started. </source>
        <translation>Начато считывание „черного ящика“. </translation>
    </message>
    <message>
        <source>Black box reading finished. </source>
        <translation>Завершено считывание „черного ящика“. </translation>
    </message>
    <message>
        <source>No internet connection with the VKB-1 units. </source>
        <translation>Нет интернет соединения с блоками ВКБ-1. </translation>
    </message>
    <message>
        <source>The VHF data equipment is faulty. </source>
        <translation>Неисправно оборудование для приема данных по УКВ. </translation>
    </message>
    <message>
        <source>Command executed. </source>
        <translation>Команда выполнена. </translation>
    </message>
    <message>
        <source>No data from MK-1 units over UDP. Check the internet connection. </source>
        <translation>Нет данных с блоков МК-1 по каналу UDP. Проверьте соединение с интернет. </translation>
    </message>
    <message>
        <source>No data from Naviset trackers over UDP. Check the internet connection. </source>
        <translation>Нет данных с трекеров Naviset по каналу UDP. Проверьте соединение с интернет. </translation>
    </message>
    <message>
        <source>The server&apos;s time was corrected by %1 s. </source>
        <translation>Произведена корректировка времени на сервере. Величина коррекции: %1 сек. </translation>
    </message>
    <message>
        <source>Time corrected by %1 s. </source>
        <translation>Корректировка времени. Величина коррекции: %1 сек. </translation>
    </message>
    <message>
        <source>Alarm. </source>
        <translation>Тревога. </translation>
    </message>
    <message>
        <source>Backup power critical. </source>
        <translation>Критическое состояние резервного электропитания. </translation>
    </message>
    <message>
        <source>Switched to backup power. </source>
        <translation>Переход на резервное электропитание. </translation>
    </message>
    <message>
        <source>Unauthorised opening. </source>
        <translation>Несанкционированное вскрытие. </translation>
    </message>
    <message>
        <source>Alarm – intrusion </source>
        <translation>Тревога – вторжение </translation>
    </message>
    <message>
        <source>Alarm – attack. </source>
        <translation>Тревога – нападение. </translation>
    </message>
    <message>
        <source>Fuel drain %1 l.</source>
        <translation>Слив топлива %1 л.</translation>
    </message>
    <message>
        <source>On schedule. </source>
        <translation>Движение по графику. </translation>
    </message>
    <message>
        <source>Entry into the watch zone. </source>
        <translation>Вход в зону наблюдения. </translation>
    </message>
    <message>
        <source>Exit from the watch zone. </source>
        <translation>Выход из зоны наблюдения. </translation>
    </message>
    <message>
        <source>Behind schedule. </source>
        <translation>Отставание от графика. </translation>
    </message>
    <message>
        <source>Ahead of schedule. </source>
        <translation>Опережение графика. </translation>
    </message>
    <message>
        <source>Entry into the check point. </source>
        <translation>Вход в контрольную точку. </translation>
    </message>
    <message>
        <source>Exit from the check point. </source>
        <translation>Выход из контрольной точки. </translation>
    </message>
    <message>
        <source>No arrival at the check point. </source>
        <translation>Нет прибытия в контрольную точку. </translation>
    </message>
    <message>
        <source>No departure from the check point. </source>
        <translation>Нет убытия из контрольной точки. </translation>
    </message>
    <message>
        <source>Undetermined. </source>
        <translation>Неопределенное. </translation>
    </message>
    <message>
        <source>Busy. </source>
        <translation>Занят. </translation>
    </message>
    <message>
        <source>Free. </source>
        <translation>Свободен. </translation>
    </message>
    <message>
        <source>Arrived on site. </source>
        <translation>Прибыл на место. </translation>
    </message>
    <message>
        <source>Started the task. </source>
        <translation>Приступил к исполнению. </translation>
    </message>
    <message>
        <source>The object has not moved for more than %1 min.</source>
        <translation>Объект неподвижен более %1 мин.</translation>
    </message>
    <message>
        <source>The object&apos;s speed is above %1 km/h.</source>
        <translation>Скорость объекта выше %1 км/ч.</translation>
    </message>
    <message>
        <source> %1 days</source>
        <translation> %1 сут.</translation>
    </message>
    <message>
        <source> - Enter</source>
        <translation> - Вход</translation>
    </message>
    <message>
        <source> - Exit</source>
        <translation> - Выход</translation>
    </message>
    <message>
        <source>the card was changed by someone else since it was loaded</source>
        <translation>карточку изменил кто-то другой после её загрузки</translation>
    </message>
    <message>
        <source>the sensors were changed by someone else since they were loaded</source>
        <translation>датчики изменил кто-то другой после их загрузки</translation>
    </message>
    <message>
        <source>the commands were changed by someone else since they were loaded</source>
        <translation>команды изменил кто-то другой после их загрузки</translation>
    </message>
    <message>
        <source>the scheme was changed by someone else since it was loaded</source>
        <translation>схему изменил кто-то другой после её загрузки</translation>
    </message>
    <message>
        <source>the tree was changed by someone else since it was loaded</source>
        <translation>дерево групп изменил кто-то другой после его загрузки</translation>
    </message>
    <message>
        <source>the settings were changed by someone else since they were loaded</source>
        <translation>настройки изменил кто-то другой после их загрузки</translation>
    </message>
    <message>
        <source>no such server in the scheme</source>
        <translation>такого сервера нет в схеме</translation>
    </message>
    <message>
        <source>the settings cannot be read</source>
        <translation>настройки не читаются</translation>
    </message>
    <message>
        <source>no such object (deleted?)</source>
        <translation>такого объекта нет (удалён?)</translation>
    </message>
    <message>
        <source>the template was changed by someone else since it was loaded</source>
        <translation>шаблон изменил кто-то другой после его загрузки</translation>
    </message>
    <message>
        <source>an archive of that name was added by someone else since the list was loaded</source>
        <translation>архив с таким именем добавил кто-то другой после загрузки списка</translation>
    </message>
    <message>
        <source>the archive was changed by someone else since the list was loaded</source>
        <translation>архив заменил кто-то другой после загрузки списка</translation>
    </message>
    <message>
        <source>the archive was deleted by someone else since the list was loaded</source>
        <translation>архив удалил кто-то другой после загрузки списка</translation>
    </message>
    <message>
        <source>no such archive (deleted?)</source>
        <translation>такого архива нет (удалён?)</translation>
    </message>
    <message>
        <source>the template list was changed by someone else since it was loaded</source>
        <translation>список шаблонов изменил кто-то другой после его загрузки</translation>
    </message>
    <message>
        <source>no such template (deleted?)</source>
        <translation>такого шаблона нет (удалён?)</translation>
    </message>
    <message>
        <source>the object list was changed by someone else since it was loaded</source>
        <translation>список объектов изменил кто-то другой после его загрузки</translation>
    </message>
    <message>
        <source>a built-in template is never changed</source>
        <translation>встроенный шаблон не изменяется</translation>
    </message>
    <message>
        <source>the alarm was changed in another window since it was loaded</source>
        <translation>тревогу изменили в другом окне после её загрузки</translation>
    </message>
    <message>
        <source>no such alarm of this user</source>
        <translation>у пользователя нет такой тревоги</translation>
    </message>
    <message>
        <source>the comment was changed by someone else since it was loaded</source>
        <translation>комментарий изменил кто-то другой после его загрузки</translation>
    </message>
    <message>
        <source>the section was closed by someone else meanwhile</source>
        <translation>участок тем временем закрыл кто-то другой</translation>
    </message>
    <message>
        <source>the patrol was changed by someone else meanwhile</source>
        <translation>наряд тем временем изменил кто-то другой</translation>
    </message>
    <message>
        <source>no such closing (the run was restarted?)</source>
        <translation>такого закрытия нет (план запущен заново?)</translation>
    </message>
    <message>
        <source>the user holds no right on the plan</source>
        <translation>у пользователя нет прав на этот план</translation>
    </message>
    <message>
        <source>the user may not edit this layer</source>
        <translation>пользователю нельзя изменять этот слой</translation>
    </message>
    <message>
        <source>another user changed the layer since it was loaded</source>
        <translation>слой изменил другой пользователь после его загрузки</translation>
    </message>
    <message>
        <source>the layer no longer exists</source>
        <translation>слоя больше нет (удалён?)</translation>
    </message>
    <message>
        <source>the request is cut</source>
        <translation>запрос пришёл не полностью</translation>
    </message>
    <message>
        <source>another user changed the text since it was loaded</source>
        <translation>текст изменил другой пользователь после его загрузки</translation>
    </message>
    <message>
        <source>the plan no longer exists</source>
        <translation>плана больше нет (удалён?)</translation>
    </message>
    <message>
        <source>no such text of a plan</source>
        <translation>у плана нет такого текста</translation>
    </message>
    <message>
        <source>the entry is larger than the server keeps</source>
        <translation>запись больше, чем хранит сервер</translation>
    </message>
    <message>
        <source>the profile would grow past the size the server keeps</source>
        <translation>профиль превысил бы размер, который хранит сервер</translation>
    </message>
    <message>
        <source>fields this user may not change were left unchanged</source>
        <translation>поля, которые пользователю менять нельзя, оставлены без изменений</translation>
    </message>
    <message>
        <source>the zone was changed by someone else since it was loaded</source>
        <translation>зону изменил кто-то другой после её загрузки</translation>
    </message>
    <message>
        <source>no such zone (deleted?)</source>
        <translation>такой зоны нет (удалена?)</translation>
    </message>
    <message>
        <source>the user may not edit this zone</source>
        <translation>пользователю нельзя изменять эту зону</translation>
    </message>
    <message>
        <source>the user was changed by someone else since the list was loaded</source>
        <translation>пользователя изменил кто-то другой после загрузки списка</translation>
    </message>
    <message>
        <source>no such user (deleted?)</source>
        <translation>такого пользователя нет (удалён?)</translation>
    </message>
    <message>
        <source>the database did not store it</source>
        <translation>база данных не сохранила изменения</translation>
    </message>
    <message>
        <source>the database did not delete it</source>
        <translation>база данных не выполнила удаление</translation>
    </message>
    <message>
        <source>the database could not be read</source>
        <translation>не удалось прочитать базу данных</translation>
    </message>
    <message>
        <source>the name is empty</source>
        <translation>имя пустое</translation>
    </message>
    <message>
        <source>the name holds a line break or a control character</source>
        <translation>имя содержит перевод строки или управляющий символ</translation>
    </message>
    <message>
        <source>an administrator cannot delete his own account</source>
        <translation>администратор не может удалить свою учётную запись</translation>
    </message>
    <message>
        <source>an administrator cannot take the administrator right from his own account</source>
        <translation>администратор не может снять право администратора со своей учётной записи</translation>
    </message>
    <message>
        <source>the last administrator cannot be deleted</source>
        <translation>последнего администратора удалить нельзя</translation>
    </message>
    <message>
        <source>the last administrator cannot lose the administrator right</source>
        <translation>последний администратор не может лишиться права администратора</translation>
    </message>
    <message>
        <source>a user needs a login</source>
        <translation>у пользователя должен быть логин</translation>
    </message>
    <message>
        <source>a new user needs a password</source>
        <translation>новому пользователю нужен пароль</translation>
    </message>
    <message>
        <source>the login holds a line break, a control or a zero-width character</source>
        <translation>логин содержит перевод строки, управляющий символ или символ нулевой ширины</translation>
    </message>
    <message>
        <source>the password could not be hashed</source>
        <translation>не удалось вычислить хэш пароля</translation>
    </message>
    <message>
        <source>the scheme file cannot be written</source>
        <translation>файл схемы недоступен для записи</translation>
    </message>
    <message>
        <source>the scheme file cannot be read</source>
        <translation>файл схемы недоступен для чтения</translation>
    </message>
    <message>
        <source>Root</source>
        <translation>Корень</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Область</translation>
    </message>
    <message>
        <source>Settlement</source>
        <translation>Населенный пункт</translation>
    </message>
    <message>
        <source>Settlements</source>
        <translation>Населенные пункты</translation>
    </message>
    <message>
        <source>Street</source>
        <translation>Улица</translation>
    </message>
    <message>
        <source>Streets</source>
        <translation>Улицы</translation>
    </message>
    <message>
        <source>House</source>
        <translation>Дом</translation>
    </message>
    <message>
        <source>Houses</source>
        <translation>Дома</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Номер</translation>
    </message>
    <message>
        <source>Graphic links</source>
        <translation>Графические ссылки</translation>
    </message>
</context>
<context>
    <name>TUtils</name>
    <message>
        <source>Unknow</source>
        <translation>Неизвестно</translation>
    </message>
</context>
<context>
    <name>TreeObjCheckable</name>
    <message>
        <source>Select/Deselect all</source>
        <translation>Выбрать/снять все</translation>
    </message>
</context>
<context>
    <name>TreeObjCheckableE</name>
    <message>
        <source>Select/Deselect all</source>
        <translation>Выбрать/снять все</translation>
    </message>
</context>
<context>
    <name>fdPassword</name>
    <message>
        <source>Login</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Login name</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
</context>
</TS>
