<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>DialogListObjects</name>
    <message>
        <source>List objects</source>
        <translation>Список объектов</translation>
    </message>
</context>
<context>
    <name>DialogSelectGraphObj</name>
    <message>
        <source>List graphic objects</source>
        <translation>Список графических объектов</translation>
    </message>
</context>
<context>
    <name>GraphObIconText</name>
    <message>
        <source>Event</source>
        <translation>Событие</translation>
    </message>
    <message>
        <source>HotSituation</source>
        <translation>Горячая ситуация</translation>
    </message>
    <message>
        <source>Hijacking</source>
        <translation>Угон</translation>
    </message>
    <message>
        <source>Kill</source>
        <translation>Убийство</translation>
    </message>
    <message>
        <source>PostMOB</source>
        <translation>Пост МОБ</translation>
    </message>
    <message>
        <source>PostDPS</source>
        <translation>Пост ДПС</translation>
    </message>
    <message>
        <source>PostPPS</source>
        <translation>Пост ППС</translation>
    </message>
    <message>
        <source>PostOMON</source>
        <translation>Пост ОМОН</translation>
    </message>
    <message>
        <source>Center</source>
        <translation>Центр</translation>
    </message>
    <message>
        <source>House</source>
        <translation>Дом</translation>
    </message>
    <message>
        <source>SubUnit</source>
        <translation>Подразделение</translation>
    </message>
    <message>
        <source>PoliceStation</source>
        <translation>Отделение полиции</translation>
    </message>
    <message>
        <source>ScreetCamera</source>
        <translation>Уличная камера</translation>
    </message>
    <message>
        <source>Pharmacy</source>
        <translation>Аптека</translation>
    </message>
    <message>
        <source>Hospital</source>
        <translation>Больница</translation>
    </message>
    <message>
        <source>TK</source>
        <translation>ТК</translation>
    </message>
</context>
<context>
    <name>GraphObject</name>
    <message>
        <source>Diameter, m</source>
        <translation>Диаметр, м</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Цвет</translation>
    </message>
    <message>
        <source>Brush</source>
        <translation>Заливка</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Комментарий</translation>
    </message>
    <message>
        <source>Icon</source>
        <translation>Значок</translation>
    </message>
    <message>
        <source>Abstract</source>
        <translation>Абстрактный</translation>
    </message>
    <message>
        <source>Icon with text</source>
        <translation>Значок с текстом</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Линия</translation>
    </message>
    <message>
        <source>Polygon</source>
        <translation>Многоугольник</translation>
    </message>
    <message>
        <source>Circle</source>
        <translation>Круг</translation>
    </message>
    <message>
        <source>Cone</source>
        <translation>Сектор</translation>
    </message>
    <message>
        <source>[New %0 %1]</source>
        <translation>[Новый %0 %1]</translation>
    </message>
    <message>
        <source>[New %0]</source>
        <translation>[Новый %0]</translation>
    </message>
    <message>
        <source>Param</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Ширина</translation>
    </message>
</context>
<context>
    <name>Interceptplan</name>
    <message>
        <source>On</source>
        <translation>Вкл</translation>
    </message>
    <message>
        <source>Set mode</source>
        <translation>Режим</translation>
    </message>
    <message>
        <source>Add section</source>
        <translation>Добавить участок</translation>
    </message>
    <message>
        <source>Del section</source>
        <translation>Удалить участок</translation>
    </message>
    <message>
        <source>Select graphic objects</source>
        <translation>Выбрать графические объекты</translation>
    </message>
    <message>
        <source>Fabula</source>
        <translation>Фабула</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Результат</translation>
    </message>
    <message>
        <source>Name (plan/section)</source>
        <translation>Название (план/участок)</translation>
    </message>
    <message>
        <source>Time (check on plan/close section)</source>
        <translation>Время (включения плана/закрытия участка)</translation>
    </message>
    <message>
        <source>Patrol</source>
        <translation>Патруль</translation>
    </message>
    <message>
        <source>Late, minute</source>
        <translation>Опоздание, мин</translation>
    </message>
    <message>
        <source>Param</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Выкл</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Check time, minute</source>
        <translation>Время проверки, мин</translation>
    </message>
    <message>
        <source>Error input data</source>
        <translation>Ошибка ввода данных</translation>
    </message>
    <message>
        <source>Fields &apos;Fabula&apos; and &apos;Result&apos; must be filled</source>
        <translation>Поля «Фабула» и «Результат» должны быть заполнены</translation>
    </message>
    <message>
        <source>The closing was not stored: %1.</source>
        <translation>Закрытие не сохранено: %1.</translation>
    </message>
    <message>
        <source>The text of the plan was not stored: %1. Reload the plans to see the text stored now.</source>
        <translation>Текст плана не сохранён: %1. Обновите планы, чтобы увидеть сохранённый текст.</translation>
    </message>
    <message>
        <source>The closing of section %1 was not stored: %2. Its row shows the closing stored.</source>
        <translation>Закрытие участка %1 не сохранено: %2. В его строке показано сохранённое закрытие.</translation>
    </message>
    <message>
        <source>Interception plan</source>
        <translation>План перехвата</translation>
    </message>
    <message>
        <source>Do stop plan?</source>
        <translation>Остановить план?</translation>
    </message>
    <message>
        <source>Do start plan?</source>
        <translation>Запустить план?</translation>
    </message>
    <message>
        <source>New section %0</source>
        <translation>Новый участок %0</translation>
    </message>
</context>
<context>
    <name>Layerstate</name>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Add node</source>
        <translation>Добавить узел</translation>
    </message>
    <message>
        <source>Del node</source>
        <translation>Удалить узел</translation>
    </message>
    <message>
        <source>Shift up</source>
        <translation>Выше</translation>
    </message>
    <message>
        <source>Shift down</source>
        <translation>Ниже</translation>
    </message>
    <message>
        <source>Graphic layers/objects</source>
        <translation>Графические слои/объекты</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
</context>
<context>
    <name>OperativeBase</name>
    <message>
        <source>You hold no right on any layer here: an administrator grants them in the admin panel.</source>
        <translation>У вас нет прав ни на один слой здесь: их выдаёт администратор в панели администратора.</translation>
    </message>
    <message>
        <source>There is no layer here yet: an administrator creates them in the admin panel.</source>
        <translation>Здесь пока нет ни одного слоя: их создаёт администратор в панели администратора.</translation>
    </message>
    <message>
        <source>Reset data</source>
        <translation>Сброс данных</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>There are unsaved changes. They will be lost. Do you want to save them?</source>
        <translation>Есть несохранённые изменения. Они будут потеряны. Сохранить их?</translation>
    </message>
    <message>
        <source>Not saved: there is no link to the server. The changes are kept unsaved; save again once the link is back.</source>
        <translation>Не сохранено: нет связи с сервером. Изменения остаются несохранёнными; сохраните ещё раз, когда связь восстановится.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message numerus="yes">
        <source>%n change(s) were not saved by the server. They are kept unsaved.</source>
        <translation>
            <numerusform>%n изменение не сохранено сервером. Оно оставлено несохранённым.</numerusform>
            <numerusform>%n изменения не сохранены сервером. Они оставлены несохранёнными.</numerusform>
            <numerusform>%n изменений не сохранено сервером. Они оставлены несохранёнными.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n item(s) were deleted on the server by another user meanwhile; reload the tree to see what is there now.</source>
        <translation>
            <numerusform>%n элемент тем временем удалён на сервере другим пользователем; обновите дерево, чтобы увидеть, что там теперь.</numerusform>
            <numerusform>%n элемента тем временем удалены на сервере другим пользователем; обновите дерево, чтобы увидеть, что там теперь.</numerusform>
            <numerusform>%n элементов тем временем удалено на сервере другим пользователем; обновите дерево, чтобы увидеть, что там теперь.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n item(s) were changed on the server by another user since you loaded them; reload the tree to see what is there now.</source>
        <translation>
            <numerusform>%n элемент изменён на сервере другим пользователем после того, как вы его загрузили; обновите дерево, чтобы увидеть, что там теперь.</numerusform>
            <numerusform>%n элемента изменены на сервере другим пользователем после того, как вы их загрузили; обновите дерево, чтобы увидеть, что там теперь.</numerusform>
            <numerusform>%n элементов изменено на сервере другим пользователем после того, как вы их загрузили; обновите дерево, чтобы увидеть, что там теперь.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n change(s) concern a layer you may not edit.</source>
        <translation>
            <numerusform>%n изменение относится к слою, который вам нельзя редактировать.</numerusform>
            <numerusform>%n изменения относятся к слою, который вам нельзя редактировать.</numerusform>
            <numerusform>%n изменений относятся к слою, который вам нельзя редактировать.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n change(s) could not be written by the server; save again later.</source>
        <translation>
            <numerusform>%n изменение сервер не смог записать; сохраните ещё раз позже.</numerusform>
            <numerusform>%n изменения сервер не смог записать; сохраните ещё раз позже.</numerusform>
            <numerusform>%n изменений сервер не смог записать; сохраните ещё раз позже.</numerusform>
        </translation>
    </message>
    <message>
        <source>Save again or check your rights on the layer.</source>
        <translation>Сохраните ещё раз или проверьте права на слой.</translation>
    </message>
</context>
<context>
    <name>PanMain</name>
    <message>
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <source>Editor panel On/Off</source>
        <translation>Панель редактора вкл/выкл</translation>
    </message>
    <message>
        <source>Get</source>
        <translation>Получить</translation>
    </message>
    <message>
        <source>Expand/Collapse</source>
        <translation>Развернуть/свернуть</translation>
    </message>
</context>
<context>
    <name>PanProperties</name>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Select objects</source>
        <translation>Выбрать объекты</translation>
    </message>
    <message>
        <source>Change property</source>
        <translation>Изменить свойство</translation>
    </message>
    <message>
        <source>Select graph objects</source>
        <translation>Выбрать графические объекты</translation>
    </message>
    <message>
        <source>Add Route</source>
        <translation>Добавить правило</translation>
    </message>
    <message>
        <source>Add section</source>
        <translation>Добавить участок</translation>
    </message>
    <message>
        <source>Del Route</source>
        <translation>Удалить правило</translation>
    </message>
    <message>
        <source>Del section</source>
        <translation>Удалить участок</translation>
    </message>
    <message>
        <source>Add gobj</source>
        <translation>Добавить графический объект</translation>
    </message>
    <message>
        <source>Del gobj</source>
        <translation>Удалить графический объект</translation>
    </message>
    <message>
        <source>Del node</source>
        <translation>Удалить узел</translation>
    </message>
    <message>
        <source>Insert node</source>
        <translation>Вставить узел</translation>
    </message>
    <message>
        <source>Move node</source>
        <translation>Переместить узел</translation>
    </message>
</context>
<context>
    <name>Routeplan</name>
    <message>
        <source>Choose the layer the route is for: every route is kept in a layer of its own. An administrator adds layers under &quot;Check rules&quot; with &quot;Setup layers&quot; in the admin panel.</source>
        <translation>Выберите слой, для которого создаётся маршрут: каждый маршрут хранится в своём слое. Слои добавляет администратор в панели администратора («Настройка слоёв», раздел «Правила контроля»).</translation>
    </message>
    <message>
        <source>Show on map</source>
        <translation>Показать на карте</translation>
    </message>
    <message>
        <source>Set check off</source>
        <translation>Выключить проверку</translation>
    </message>
    <message>
        <source>Set check on</source>
        <translation>Включить проверку</translation>
    </message>
    <message>
        <source>Add route</source>
        <translation>Добавить правило</translation>
    </message>
    <message>
        <source>Add section</source>
        <translation>Добавить участок</translation>
    </message>
    <message>
        <source>Del route</source>
        <translation>Удалить правило</translation>
    </message>
    <message>
        <source>Del section</source>
        <translation>Удалить участок</translation>
    </message>
    <message>
        <source>Select objects</source>
        <translation>Выбрать объекты</translation>
    </message>
    <message>
        <source>Select graphic objects</source>
        <translation>Выбрать графические объекты</translation>
    </message>
    <message>
        <source>Graphic layers/rules</source>
        <translation>Графические слои/правила</translation>
    </message>
    <message>
        <source>Check Mode</source>
        <translation>Режим проверки</translation>
    </message>
    <message>
        <source>New section %0</source>
        <translation>Новый участок %0</translation>
    </message>
    <message>
        <source>Param</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>AtStart</source>
        <translation>От начала</translation>
    </message>
    <message>
        <source>EveryDay</source>
        <translation>Ежедневно</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Еженедельно</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Ежемесячно</translation>
    </message>
    <message>
        <source>Interception plan</source>
        <translation>План перехвата</translation>
    </message>
    <message>
        <source>Check time type</source>
        <translation>Тип времени проверки</translation>
    </message>
    <message>
        <source>Objects</source>
        <translation>Объекты</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Message on time in</source>
        <translation>Сообщение о времени входа</translation>
    </message>
    <message>
        <source>Message on time out</source>
        <translation>Сообщение о времени выхода</translation>
    </message>
    <message>
        <source>Check schedule on</source>
        <translation>Проверка расписания</translation>
    </message>
    <message>
        <source>CheckTimeIn</source>
        <translation>Время входа</translation>
    </message>
    <message>
        <source>CheckTimeIn, ahead, sec</source>
        <translation>Время входа, раньше, с</translation>
    </message>
    <message>
        <source>CheckTimeIn, behind, sec</source>
        <translation>Время входа, позже, с</translation>
    </message>
    <message>
        <source>CheckTimeOut</source>
        <translation>Время выхода</translation>
    </message>
    <message>
        <source>CheckTimeOut, ahead, sec</source>
        <translation>Время выхода, раньше, с</translation>
    </message>
    <message>
        <source>CheckTimeOut, behind, sec</source>
        <translation>Время выхода, позже, с</translation>
    </message>
    <message>
        <source>Delay into</source>
        <translation>Время пребывания</translation>
    </message>
    <message>
        <source>%4 days %3:%2:%1</source>
        <translation>%4 дн. %3:%2:%1</translation>
    </message>
    <message>
        <source>09 \d\ays 09:99:99</source>
        <translation>09 дн. 09:99:99</translation>
    </message>
    <message>
        <source>Check off</source>
        <translation>Проверка выкл</translation>
    </message>
    <message>
        <source>Interception plan </source>
        <translation>План перехвата </translation>
    </message>
    <message>
        <source>Check on </source>
        <translation>Проверка вкл </translation>
    </message>
</context>
</TS>
